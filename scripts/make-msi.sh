#!/usr/bin/env bash
# Makes the installer of one architecture from a release folder (as the zip holds it).
# usage: make-msi.sh <release folder> <x86|x64> <version> <msi file>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 4 ]; then
  echo "usage: $0 <release folder> <x86|x64> <version> <msi file>" >&2
  exit 2
fi
folder=$1 arch=$2 version=$3 msi=$(realpath -m "$4")
# wixl takes the files' sources relative to where it runs, and only relative: an absolute path
# is not found. The installed copy's marker comes from release/, as the zip must not hold it.
release_dir=$(realpath --relative-to="$folder" "$root/release")
(cd "$folder" && wixl -a "$arch" -D Arch="$arch" -D Version="$version" -D SourceDir=. -D ReleaseDir="$release_dir" \
   -o "$msi" "$root/release/KorvelEM4305.wxs" 2>&1 | grep -v 'unimplemented' || true)
[ -s "$msi" ] || { echo "make-msi: wixl made no $msi" >&2; exit 1; }
# The settings file is the operator's once installed: an upgrade keeps it as it is, and so does
# an uninstall (wixl has no attributes for this; the component table takes them directly).
# 0x10 permanent, 0x80 never overwrite, 0x100 64-bit.
attributes=$((0x10 | 0x80))
[ "$arch" = x64 ] && attributes=$((attributes | 0x100))
msibuild "$msi" -q "UPDATE \`Component\` SET \`Attributes\` = $attributes WHERE \`Component\` = 'Settings'"
# The uninstall entry's folder and size: ARPINSTALLLOCATION set from INSTALLDIR once costing has
# resolved it (type 51 sets a property; wixl schedules its own custom actions as deferred), and
# ARPSIZE, in kilobytes, from the files installed.
msibuild "$msi" -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('SetInstallLocation', 51, 'ARPINSTALLLOCATION', '[INSTALLDIR]')"
msibuild "$msi" -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('SetInstallLocation', 1001)"
msibuild "$msi" -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('ARPSIZE', '$(du -sk --apparent-size "$folder" | cut -f1)')"
