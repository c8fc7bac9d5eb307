#!/usr/bin/env bash
# Checks a folder that a lab would copy to its PC (scripts/install.sh,
# scripts/build-with-matlab.sh): it holds exactly the deliverables of its
# platform word and the C++ runtime they need; every DLL they import is in
# the folder, a Windows system library, or a vendor library the README names
# for that deliverable; no file names the C++ runtime by its public names;
# every file is stripped and carries the PE checksum of its contents; and the
# MEX modules bind MATLAB's API as MATLAB offers it.
# Usage: scripts/check-install.sh <x64|x86> <folder>
set -euo pipefail
. "$(dirname "$0")/common.sh"
word=${1:-}; folder=${2:-}
[ -n "$word" ] && [ -d "$folder" ] || die "usage: scripts/check-install.sh <x64|x86> <folder>"
objdump=$(triplet_of "$word")-objdump
command -v "$objdump" >/dev/null || die "$objdump is missing (scripts/setup.sh installs it)"
command -v python3 >/dev/null || die "python3 is missing (scripts/setup.sh installs it)"

# Vendors' libraries, each named in the README with what provides it, and
# the deliverables that may import each: a module that imports one it has no
# use for does not load on a PC without that vendor's product.
declare -A vendor_users
case "$word" in
  x64) expected="stimgate.mexw64 dxprobe.mexw64 acqcore_x64.dll acqni_x64.dll acqoculant_x64.dll
         GZX_Relay_64.dll OculantClient_64.exe portsetup64.exe
         stgstdc++-6.dll stggcc_s_seh-1.dll stgwinpthread-1.dll"
       mex_modules="stimgate.mexw64 dxprobe.mexw64"
       vendor_users=([inpoutx64.dll]="acqcore_x64.dll portsetup64.exe" [nicaiu.dll]=acqni_x64.dll) ;;
  x86) expected="stimgate.mexw32 dxprobe.mexw32 acqcore_x86.dll acqeyelink_x86.dll
         GZX_Relay_32.dll OculantClient_32.exe portsetup32.exe
         stgstdc++-6.dll stggcc_s_dw2-1.dll stgwinpthread-1.dll"
       mex_modules="stimgate.mexw32 dxprobe.mexw32"
       vendor_users=([inpout32.dll]="acqcore_x86.dll portsetup32.exe" [eyelink_core.dll]=acqeyelink_x86.dll) ;;
  *) die "unknown platform word '$word'" ;;
esac
vendor_users[libmx.dll]=$mex_modules
vendor_users[libmex.dll]=$mex_modules
vendor_users[d3dx9_43.dll]=$mex_modules

# Windows' own libraries that the deliverables import.
system_dlls="advapi32 avrt comctl32 comdlg32 d3d9 dinput8 dwmapi gdi32 imm32 kernel32 mf mfplat mfreadwrite
  msvcrt ole32 oleaut32 propsys setupapi shell32 shlwapi user32 version winmm ws2_32 xinput1_4"

failures=0
fail() { echo "check-install: $*" >&2; failures=$((failures + 1)); }
declare -A allowed versioned_names
for dll in $system_dlls; do allowed[$dll.dll]=1; done
for file in $(cd "$folder" && ls); do allowed[${file,,}]=1; done

actual=$(cd "$folder" && find . -mindepth 1 | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' $expected | sort)
[ "$actual" = "$wanted" ] || fail "$folder holds
$actual
but a $word installation is exactly
$wanted"

# The functions 64-bit MATLAB offers only under versioned names (_730): a
# module that imports one by its plain name binds the old int-size form, or
# does not load at all.
for name in mxCalcSingleSubscript mxCreateCellArray mxCreateCellMatrix mxCreateCharArray \
  mxCreateCharMatrixFromStrings mxCreateDoubleMatrix mxCreateLogicalArray mxCreateLogicalMatrix \
  mxCreateNumericArray mxCreateNumericMatrix mxCreateSparse mxCreateSparseLogicalMatrix mxCreateStringFromNChars \
  mxCreateStructArray mxCreateStructMatrix mxGetCell mxGetDimensions mxGetField mxGetFieldByNumber mxGetIr mxGetJc \
  mxGetNumberOfDimensions mxGetNzmax mxGetProperty mxGetString mxSetCell mxSetDimensions mxSetField \
  mxSetFieldByNumber mxSetIr mxSetJc mxSetM mxSetN mxSetNzmax mxSetProperty; do
  versioned_names[$name]=1
done

# From each file's bytes, lines "<file> checksum <stored> <computed>" (the
# image checksum as Windows computes it: 16-bit words summed with end-around
# carry, the field itself left out, plus the length), then "<file> names
# <name>" for each public name of the C++ runtime that appears anywhere in
# it, narrow or UTF-16, in any case. Our modules must bind the runtime under
# its private names only: an import, or the 32-bit frame registration's
# lookup of the unwinder by name, under a public name binds whatever copy
# another module of the process loaded first.
facts=$(cd "$folder" && python3 - $(ls) <<'EOF'
import array, struct, sys
for file in sys.argv[1:]:
    data = open(file, 'rb').read()
    if data[:2] == b'MZ' and len(data) >= 0x40:
        pe = struct.unpack_from('<I', data, 0x3c)[0]
        field = pe + 4 + 20 + 64
        if data[pe:pe + 4] == b'PE\0\0' and field + 4 <= len(data):
            image = data[:field] + b'\0' * 4 + data[field + 4:]
            words = array.array('H')
            words.frombytes(image + b'\0' * (len(image) % 2))
            if sys.byteorder != 'little':
                words.byteswap()
            total = sum(words)
            while total >> 16:
                total = (total & 0xffff) + (total >> 16)
            print(file, 'checksum %08x %08x' % (struct.unpack_from('<I', data, field)[0], total + len(data)))
    lowered = data.lower()
    for name in ('libstdc++-6.dll', 'libgcc_s_seh-1.dll', 'libgcc_s_dw2-1.dll', 'libwinpthread-1.dll'):
        if name.encode() in lowered or name.encode('utf-16-le') in lowered:
            print(file, 'names', name)
EOF
)

for file in $(cd "$folder" && ls); do
  # Imports as "dll name" lines, then exports as "export name" lines.
  listing=$("$objdump" -p "$folder/$file" | awk '
    /DLL Name:/ {dll = $3; print "dll", dll; next}
    /^[ \t]*vma:/ {next}
    dll != "" && NF >= 3 && $1 ~ /^[0-9a-f]+$/ {print "import", dll, $NF; next}
    /^$/ {dll = ""}
    /\[Ordinal\/Name Pointer\] Table/ {exports = 1; next}
    exports && /^[ \t]*\[/ {print "export", $NF; next}
    exports && /^$/ {exports = 0}')
  listing+=$'\n'$(awk -v file="$file" '$1 == file {$1 = ""; print}' <<<"$facts")
  # Debug information stays beside the build (cmake/Install.cmake).
  listing+=$'\n'$("$objdump" -h "$folder/$file" | awk '$2 ~ /^\.debug_/ {s = s (s ? "," : "") $2} END {if (s) print "debug", s}')
  mex=
  case " $mex_modules " in *" $file "*) mex=1 ;; esac
  has_entry= has_version= has_checksum=
  while read -r kind a b; do
    case "$kind" in
      dll) if [ -n "${vendor_users[${a,,}]+set}" ]; then
             case " ${vendor_users[${a,,}]} " in
               *" $file "*) ;;
               *) fail "$file imports $a, which only ${vendor_users[${a,,}]// / and } may import" ;;
             esac
           elif [ -z "${allowed[${a,,}]:-}" ]; then
             fail "$file imports $a, which is neither in the folder, a Windows library nor a vendor's the README names"
           fi ;;
      import) if [ -n "$mex" ] && [ "$word" = x64 ] && [ "${a,,}" = libmx.dll ] && [ -n "${versioned_names[$b]:-}" ]; then
                fail "$file imports $b from libmx.dll by its plain name, not ${b}_730"
              fi ;;
      export) [ "$a" = mexFunction ] && has_entry=1
              [ "$a" = mexfilerequiredapiversion ] && has_version=1 ;;
      checksum) has_checksum=1
                [ "$a" = "$b" ] || fail "$file stores the PE checksum $a, but its contents give $b" ;;
      debug) fail "$file carries debug information ($a): the lab's folder gets stripped files" ;;
      names) fail "$file names the C++ runtime's $a, which binds whatever copy of it the process loaded first" ;;
    esac
  done <<<"$listing"
  [ -n "$has_checksum" ] || fail "$file is not a PE image"
  if [ -n "$mex" ]; then
    [ -n "$has_entry" ] || fail "$file does not export mexFunction"
    [ "$word" = x86 ] || [ -n "$has_version" ] || fail "$file does not export mexfilerequiredapiversion"
  fi
done

[ "$failures" -eq 0 ] || die "the $word installation in $folder is not what a lab should get ($failures problems)"
note "the $word installation in $folder holds the deliverables and what they need"
