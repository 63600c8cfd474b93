#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages the build, the tests and the program need
# (tools/packages.txt), skipping what is already there: when everything is
# installed it touches neither apt nor sudo. Root runs apt-get itself, anybody
# else through sudo; without sudo it names the packages and the command that
# installs them as root, and fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
caller=${1:-$0} # the command to start again, named in the messages
# One package a line; "#" starts a comment.
mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$here/packages.txt" | grep -v '^$')

say() { echo "install-deps: $*" >&2; }

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
    say "this set-up installs Debian/Ubuntu packages with apt-get, which this system lacks."
    say "Install the counterparts of these packages yourself: ${wanted[*]}"
    exit 1
fi

missing=()
for p in "${wanted[@]}"; do
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" = installed ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# How root would install them, for the messages below.
as_root="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
tell_root() {
    say "Missing packages: ${missing[*]}"
    say "$1 Install them as root, for example with"
    say "    su -c '$as_root'"
    say "and start $caller again."
}

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        tell_root "Installing them needs root, and sudo is not installed."
        exit 1
    fi
    # Where sudo wants a password, sudo -v asks for it once (sudo remembers it
    # for the steps after); both fail for a user sudo does not let in.
    if ! sudo -n true 2>/dev/null && ! sudo -v; then
        tell_root "Installing them needs root, and sudo refused $(id -un)."
        exit 1
    fi
    SUDO=(sudo)
fi

say "installing ${missing[*]}"
# The environment goes through sudo with env: sudo itself drops it.
apt_env=(env DEBIAN_FRONTEND=noninteractive)
apt_opts=(-o DPkg::Lock::Timeout=300) # waits while another apt or dpkg runs
"${SUDO[@]}" "${apt_env[@]}" apt-get "${apt_opts[@]}" update -qq ||
    say "apt-get update failed; trying with the package lists there are"
if ! "${SUDO[@]}" "${apt_env[@]}" apt-get "${apt_opts[@]}" install -y -qq --no-install-recommends "${missing[@]}"; then
    if [ ${#SUDO[@]} -eq 0 ]; then
        say "apt-get could not install ${missing[*]} (its message is above)"
    else
        tell_root "apt-get could not install them through sudo (its message is above)."
    fi
    exit 1
fi
