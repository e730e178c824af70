#!/usr/bin/env bash
# Builds a project that uses qorva one of the ways the README describes, then
# runs it:
#   find_package      the CMake package installed from BUILD_DIR
#   pkg-config        the pkg-config file installed from BUILD_DIR
#   add_subdirectory  qorva's sources as a subproject, with everything on
#                     (QORVA_MASTER_PROJECT=ON): one test and the install work
#   FetchContent      qorva's sources fetched from a local path, defaults:
#                     only the library is built, nothing is installed
#   export            a parent project installs and exports a static library
#                     of its own that links qorva::qorva (qorva a subproject
#                     with its defaults); a project downstream uses it from
#                     the parent's build tree, then installed
# Environment: CXX (the compiler, for pkg-config), CXXFLAGS and LDFLAGS (a
# sanitizer build's, say), QORVA_LIBDIR (the install's library directory
# under the prefix, default lib), and for a cross build QORVA_TOOLCHAIN_FILE
# and QORVA_EMULATOR (the consumer then runs under the emulator, a command
# line of words) and QORVA_WINEPREFIX (the Wine prefix the consumer's own
# builds run their programs in, the parent build's).
# Usage: check_package.sh WAY BUILD_DIR SOURCE_DIR
set -euo pipefail
way=$1 build=$2 source=$3
toolchain=${QORVA_TOOLCHAIN_FILE:-} emulator=${QORVA_EMULATOR:-} wineprefix=${QORVA_WINEPREFIX:-}
libdir=${QORVA_LIBDIR:-lib}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
consumer=$work/consumer

configure() { # configure SOURCE BUILD [cmake arguments...]
  local args=(-S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release)
  [[ -n $toolchain ]] && args+=("-DCMAKE_TOOLCHAIN_FILE=$toolchain")
  [[ -n $wineprefix ]] && args+=("-DQORVA_WINEPREFIX=$wineprefix")
  cmake "${args[@]}" "${@:3}" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; return 1; }
}
run_consumer() { # run_consumer EXECUTABLE_WITHOUT_SUFFIX [LAST_LINE]
  # Under Wine, what it prints last shows that it ran to its end
  # (cmake/wine_run.sh); the consumer prints its host meta text.
  if [[ -n $toolchain ]]; then
    QORVA_LAST_LINE=${2:-'HostMeta\{consumer::ok,\}'} $emulator "$1.exe"
  else
    "$1"
  fi
}

case $way in
  find_package | pkg-config)
    cmake --install "$build" --prefix "$prefix" >/dev/null
    test -f "$prefix/include/qorva.h"
    ;;
esac

case $way in
  find_package)
    # Only the variables the README documents: the toolchain file for a
    # Windows build and CMAKE_PREFIX_PATH.
    configure "$source/tests/package/consumer" "$consumer" "-DCMAKE_PREFIX_PATH=$prefix"
    cmake --build "$consumer" >/dev/null
    run_consumer "$consumer/consumer"
    # The README's version rule: requests inside the major version are taken,
    # a range whose upper end admits the next major version is refused.
    major=$(sed -n 's/^#define QORVA_VERSION_MAJOR \([0-9]*\)$/\1/p' "$prefix/include/qorva.h")
    for request in "$major.0" "$major.0...<$((major + 1)).0" "$major.0...$((major + 1)).0" "$((major + 1)).0"; do
      if configure "$source/tests/package/version_range" "$work/range" "-Dqorva_DIR=$prefix/$libdir/cmake/qorva" \
        "-DQORVA_REQUEST=$request" >/dev/null; then
        found=taken
      else
        found=refused
      fi
      rm -rf "$work/range"
      case $request in
        *...[0-9]* | $((major + 1)).0) expected=refused ;;
        *) expected=taken ;;
      esac
      if [[ $found != "$expected" ]]; then
        echo "find_package(qorva $request) was $found, expected $expected" >&2
        exit 1
      fi
    done
    # Components: a package without the C interface (qorva's own install
    # components alone, as libqorva-dev without libqorva-c-dev) refuses a
    # request for it and says why; an optional request is taken.
    no_c=$work/no-c
    for component in qorva_runtime qorva_development; do
      cmake --install "$build" --prefix "$no_c" --component "$component" >/dev/null
    done
    test ! -e "$no_c/$libdir/cmake/qorva/qorva_cTargets.cmake"
    # prefix | find_package arguments | a pattern of what the configure
    # prints, after "refused: " where it fails
    while IFS='|' read -r at args expected; do
      at=${at//[[:space:]]/} args=${args//[[:space:]]/} expected=${expected# }
      if configure "$source/tests/package/components" "$work/components" "-Dqorva_DIR=$at/$libdir/cmake/qorva" \
        "-DQORVA_FIND_ARGS=$args"; then
        said=$(tr -s ' \n' '  ' <"$work/configure.log")
      else
        said="refused: $(tr -s ' \n' '  ' <"$work/configure.log")"
      fi
      rm -rf "$work/components"
      # shellcheck disable=SC2053 # $expected is a pattern
      if [[ $said != *$expected* ]]; then
        echo "find_package(qorva ${args//;/ }) from $at: expected \"$expected\", got:" >&2
        echo "$said" >&2
        exit 1
      fi
    done >/dev/null <<EOF_CASES
      $prefix | REQUIRED;COMPONENTS;c          | qorva_FOUND=<1> qorva_c_FOUND=<TRUE>
      $no_c   | REQUIRED;COMPONENTS;c          | refused:*Reason given by package: qorva's component c (qorva::qorva_c, the C interface) is not installed in
      $no_c   | OPTIONAL_COMPONENTS;c          | qorva_FOUND=<1> qorva_c_FOUND=<>
      $no_c   | REQUIRED                       | qorva_FOUND=<1> qorva_c_FOUND=<>
      $prefix | REQUIRED;COMPONENTS;c;nonsense | refused:*Reason given by package: qorva has no component "nonsense"; its one component is c
EOF_CASES
    ;;
  pkg-config)
    export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig PKG_CONFIG_LIBDIR=$prefix/$libdir/pkgconfig
    # The Debian layout's .pc names its prefix, /usr: moved, it is told.
    moved=()
    [[ ${QORVA_DEBIAN_PACKAGES:-} == ON ]] && moved=("--define-variable=prefix=$prefix")
    read -r -a flags <<<"$(pkg-config "${moved[@]}" --cflags --libs qorva)"
    read -r -a extra <<<"${CXXFLAGS:-} ${LDFLAGS:-}"
    mkdir -p "$consumer"
    if [[ -n $toolchain ]]; then
      "$CXX" -std=c++17 "${extra[@]}" "$source/tests/package/consumer/main.cpp" "${flags[@]}" -static \
        -o "$consumer/consumer.exe"
      cp "$prefix/bin/qorva.dll" "$consumer/"
    else
      "${CXX:-c++}" -std=c++17 "${extra[@]}" "$source/tests/package/consumer/main.cpp" "${flags[@]}" \
        -o "$consumer/consumer"
      export LD_LIBRARY_PATH=$prefix/$libdir
    fi
    run_consumer "$consumer/consumer"
    ;;
  add_subdirectory)
    configure "$source/tests/package/subproject" "$consumer" "-DQORVA_SOURCE_DIR=$source" -DQORVA_MASTER_PROJECT=ON
    cmake --build "$consumer" --target consumer qorva_lookup_tests qorva_example_host qorva_c >/dev/null
    run_consumer "$consumer/consumer"
    # Its output only when it fails: what went wrong, Wine's own errors too.
    ctest --test-dir "$consumer/qorva" -R '^(qorva_lookup_tests|qorva_example_host)$' --output-on-failure \
      >"$work/ctest.log" 2>&1 || { cat "$work/ctest.log"; exit 1; }
    cmake --install "$consumer" --prefix "$prefix" >/dev/null
    test -f "$prefix/include/qorva.h"
    test -f "$prefix/lib/cmake/qorva/qorvaConfig.cmake"
    test -f "$prefix/include/qorva_c.h"
    ;;
  FetchContent)
    configure "$source/tests/package/subproject" "$consumer" "-DQORVA_SOURCE_DIR=$source" -DQORVA_FETCH=ON
    unasked=$(ninja -C "$consumer" -t targets all | grep -oE '^qorva_[a-z0-9_]+' | grep -vx qorva || true)
    if [[ -n $unasked ]]; then
      echo "the subproject defines targets that were not asked for:" "${unasked//$'\n'/ }" >&2
      exit 1
    fi
    cmake --build "$consumer" >/dev/null
    run_consumer "$consumer/consumer"
    cmake --install "$consumer" --prefix "$prefix" >/dev/null
    if [[ -e $prefix ]]; then
      echo "installing the parent project installed qorva too:" >&2
      find "$prefix" >&2
      exit 1
    fi
    ;;
  export)
    parent=$work/parent
    configure "$source/tests/package/exporter" "$parent" "-DQORVA_SOURCE_DIR=$source"
    cmake --build "$parent" >/dev/null
    # The build trees: the parent's export() and qorva's.
    configure "$source/tests/package/downstream" "$work/downstream-build-tree" "-Dhostinfo_DIR=$parent" \
      "-Dqorva_DIR=$parent/qorva"
    cmake --build "$work/downstream-build-tree" >/dev/null
    run_consumer "$work/downstream-build-tree/downstream" 'HostMeta\{exported::ok,\}'
    # Installed: the parent's install leaves qorva out; its export names
    # qorva::qorva, which qorva's own components, installed by name, provide.
    cmake --install "$parent" --prefix "$prefix" >/dev/null
    if [[ -e $prefix/include/qorva.h ]]; then
      echo "installing the parent project installed qorva too:" >&2
      find "$prefix" >&2
      exit 1
    fi
    grep -q 'qorva::qorva' "$prefix/lib/cmake/hostinfo/hostinfoTargets.cmake"
    for component in qorva_runtime qorva_development; do
      cmake --install "$parent" --prefix "$prefix" --component "$component" >/dev/null
    done
    configure "$source/tests/package/downstream" "$work/downstream-installed" "-DCMAKE_PREFIX_PATH=$prefix"
    cmake --build "$work/downstream-installed" >/dev/null
    run_consumer "$work/downstream-installed/downstream" 'HostMeta\{exported::ok,\}'
    ;;
  *)
    echo "check_package.sh: unknown way $way" >&2
    exit 2
    ;;
esac
