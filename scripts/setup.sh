#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages, when it is
# missing. Runs apt-get through sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libncurses-dev ncurses-term  # terminfo (tinfo) and the descriptions of the terminals tested
  googletest libgtest-dev   # unit tests
  libvterm-dev              # the terminal emulator of the end-to-end tests
  clang libclang-rt-14-dev  # fuzz targets (libFuzzer)
  less procps               # benchmarks compare with less; tests use pkill
  cups cups-client cups-bsd printer-driver-cups-pdf poppler-utils libcups2-dev  # printing
  libchafa-dev libglib2.0-dev  # pictures on the terminal as character art
  libsixel-dev              # the picture benchmark's baseline for sixel images
  libsixel-bin imagemagick netpbm  # test pictures: made, and sixel images read back
  tmux                      # pictures and the terminal tests inside a private multiplexer server
  screen                    # the terminal tests inside a private GNU screen session
  xterm                     # the terminal tests in a real xterm under Xvfb (sixel, wide ambiguous characters)
  ansilove caca-utils       # doxpack's tests: an independent art renderer, ANSI made from pictures
  dpkg-dev lintian man-db   # the Debian package (shlibdeps), its check, the manual pages' check
  libsdl2-dev zlib1g-dev console-data   # the window: SDL2, the PC font (gzip-compressed PSF)
  xvfb xdotool libx11-dev               # window tests: a private X server, input, screenshots
  strace                    # export tests: a signal delivered at the program's fsync
  desktop-file-utils xdg-utils shared-mime-info libglib2.0-bin  # fileview's desktop entry and MIME types, validated and queried
  emscripten                            # the web page: the programs compiled to WebAssembly
  chromium chromium-driver python3-selenium  # web page tests: a headless browser and its driver
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [[ $(id -u) -eq 0 ]]; then
    sudo=()
  else
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
