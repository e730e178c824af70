#!/usr/bin/env bash
# Installs, with apt-get, what the given build kinds need and the machine
# lacks. Kinds: base (Linux build and tests, the ABI check among them),
# windows (cross build, Wine), extra (sanitizer runtimes, benchmarks,
# fuzzing), package (the Debian packages and their checks), lint
# (clang-format, clang-tidy, shellcheck), docs (the API reference).
set -euo pipefail

packages=()
need() { # need <command-or-file> <package>
  if [[ "$1" == /* ]]; then [[ -e "$1" ]] || packages+=("$2"); else command -v "$1" >/dev/null 2>&1 || packages+=("$2"); fi
}

for kind in "$@"; do
  case "$kind" in
    base)
      need cmake cmake
      need ninja ninja-build
      need g++ g++
      need python3 python3
      need pkg-config pkg-config
      need /usr/include/gtest/gtest.h libgtest-dev
      # The ABI check of the Linux builds: abidw and abidiff.
      need abidiff abigail-tools
      ;;
    windows)
      need x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
      need x86_64-w64-mingw32-objdump binutils-mingw-w64-x86-64
      need wine wine
      need /usr/lib/wine/wine64 wine64
      need /usr/src/googletest/CMakeLists.txt googletest
      # An MSVC-ABI host of qorva_c: clang-cl (clang), lld-link, llvm-dlltool.
      need lld-link lld
      need llvm-dlltool llvm
      ;;
    extra)
      need clang++ clang
      need /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a libclang-rt-14-dev
      need /usr/include/benchmark/benchmark.h libbenchmark-dev
      need /usr/include/unicode/ustring.h libicu-dev
      ;;
    package)
      need dpkg-shlibdeps dpkg-dev
      need file file
      need lintian lintian
      need unzip unzip
      ;;
    lint)
      need clang-format clang-format
      need clang-tidy clang-tidy
      need shellcheck shellcheck
      ;;
    docs)
      need doxygen doxygen
      ;;
    *) echo "deps.sh: unknown kind $kind" >&2; exit 2 ;;
  esac
done

if ((${#packages[@]})); then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  echo "Installing: ${packages[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${packages[@]}"
fi
