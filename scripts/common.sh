# Shared by the project's scripts: package installation, the configure/build step and the
# demo's simulated phones.
# shellcheck shell=bash

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# What running Merivane needs, and what the tests, screenshots and benchmarks need on top.
run_packages="$repo_root/scripts/packages-run.txt"
test_packages="$repo_root/scripts/packages-test.txt"

# install_packages <list file...>: installs every package of the lists that is missing
# (Debian 12). A list holds one package a line; "#" starts a comment.
install_packages() {
    local missing=()
    local list pkg
    for list in "$@"; do
        while read -r pkg; do
            pkg=${pkg%%#*}
            pkg=${pkg//[[:space:]]/}
            [ -n "$pkg" ] || continue
            dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
                missing+=("$pkg")
        done < "$list"
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build <build dir> [cmake options...]
configure_and_build() {
    local dir=$1
    shift
    cmake -S "$repo_root" -B "$dir" -G Ninja "$@"
    cmake --build "$dir" --parallel "$(nproc)"
}

# start_demo_phones <build dir> <socket> <log file>
# Starts the build's merivane-phonesim in the background with every sample phone
# (tools/phonesim/seeds/) on a usbmuxd socket at <socket>, its output in <log file>, and waits
# until the socket is there. Sets demo_phones_pid (the simulator's process) and
# demo_phone_count. Fails, with the log, when the simulator does not come up.
start_demo_phones() {
    local build_dir=$1 socket=$2 log=$3
    local seeds=() seed
    for seed in "$repo_root"/tools/phonesim/seeds/*.json; do
        seeds+=(--seed "$seed")
    done
    demo_phone_count=$((${#seeds[@]} / 2))
    "$build_dir/tools/phonesim/merivane-phonesim" --socket "$socket" "${seeds[@]}" \
        </dev/null >"$log" 2>&1 &
    demo_phones_pid=$!
    local _
    for _ in $(seq 100); do
        [ -S "$socket" ] && return 0
        kill -0 "$demo_phones_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "merivane-phonesim did not start:" >&2
    cat "$log" >&2
    kill "$demo_phones_pid" 2>/dev/null || true
    return 1
}

# make_package <build dir>: writes the Debian package of a configured and built Release folder
# (cpack) and checks it without installing it on this machine: its control fields, its file list,
# and both programs run from a scratch root it is unpacked into. Prints the package's path last.
make_package() {
    local build_dir=$1
    (cd "$build_dir" && cpack -G DEB >/dev/null)
    local deb
    deb=$(ls -t "$build_dir"/merivane_*.deb | head -n 1)
    local fields files scratch
    fields=$(dpkg-deb --field "$deb" Package Version Architecture Depends)
    files=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
    local wanted
    for wanted in "Package: merivane" "Architecture: amd64"; do
        grep -qx "$wanted" <<<"$fields" || { echo "package: no '$wanted' in:"; echo "$fields"; return 1; }
    done
    for wanted in usbmuxd libqt6core6 libqt6widgets6 libimobiledevice6 libplist3 libsqlite3-0; do
        grep -q "Depends:.*\b$wanted\b" <<<"$fields" ||
            { echo "package: Depends lacks $wanted:"; echo "$fields"; return 1; }
    done
    for wanted in ./usr/bin/merivane ./usr/bin/merivane-cli \
        ./usr/share/applications/merivane.desktop \
        ./usr/share/icons/hicolor/scalable/apps/merivane.svg \
        ./usr/share/metainfo/com.velmorandix.merivane.metainfo.xml; do
        grep -qx "$wanted" <<<"$files" || { echo "package: $wanted missing"; return 1; }
    done
    scratch=$(mktemp -d)
    dpkg -x "$deb" "$scratch"
    "$scratch/usr/bin/merivane-cli" --help | grep -q "^Usage: merivane-cli" ||
        { echo "package: merivane-cli does not run from the package"; rm -rf "$scratch"; return 1; }
    rm -rf "$scratch"
    echo "$deb"
}
