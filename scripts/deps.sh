# Sourced by ./run and ./test: installs the Debian packages that are missing.
# Keep these lists the one place where the project's packages are named.

# What building and running the program needs (./run installs only these).
TAVREK_BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libpng-dev zlib1g-dev
  console-data console-setup-linux   # the console fonts, converted at build time
  libsdl2-dev                        # desktop window and the speaker
  libncurses-dev libchafa-dev        # terminal front end
  libtomlplusplus-dev                # tavrek-study's study files
)

# What the tests, fuzz replays and benchmarks need besides (./test).
TAVREK_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool imagemagick x11-utils xterm   # desktop window tests
  openbox                                    # a window manager for them
  tmux libvterm-dev libsixel-bin             # terminal front end tests
  netpbm                                     # printer round trips
  python3                                    # the layer check and test scripts
  libxml2-utils w3c-sgml-lib                 # xmllint and the SVG 1.1 DTD it validates against
  clang-format                               # the format check
  sox                                        # tone checks
  parallel python3-distributed slurm-wlm munge   # the study's recipes, each run for real
  clang-14 libclang-rt-14-dev libfuzzer-14-dev   # fuzz targets
  emscripten nodejs                          # the web build and its tests in node
  node-pako node-qrcode-generator            # the class link's DEFLATE and QR code
  chromium chromium-driver python3-selenium  # the web page's tests
)
# npm, for the page tests' axe-core: a node from elsewhere may bring its own,
# which Debian's package would conflict with.
command -v npm >/dev/null || TAVREK_TEST_PACKAGES+=(npm)

# Only for `./run web`: the web page's build and its local server.
TAVREK_WEB_PACKAGES=(
  emscripten nodejs python3
  node-pako node-qrcode-generator            # the class link's DEFLATE and QR code
)

# What the README's pictures need besides the program's
# (scripts/make_docs.sh).
TAVREK_DOCS_PACKAGES=(
  librsvg2-bin fonts-dejavu-core             # SVG to PNG, with its font
  imagemagick python3                        # scaling snapshots, the chart legend
)

tavrek_ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}" >&2
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}" >&2; return 1; }
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
