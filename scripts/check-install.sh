#!/usr/bin/env bash
# Checks a folder that a lab would copy to its PC (scripts/install.sh,
# scripts/build-with-matlab.sh): it holds exactly the deliverables of its
# platform word and the C++ runtime they need; every DLL they import is in
# the folder, a Windows system library or a vendor library the README names;
# and the MEX modules bind MATLAB's API as MATLAB offers it.
# Usage: scripts/check-install.sh <x64|x86> <folder>
set -euo pipefail
. "$(dirname "$0")/common.sh"
word=${1:-}; folder=${2:-}
[ -n "$word" ] && [ -d "$folder" ] || die "usage: scripts/check-install.sh <x64|x86> <folder>"
objdump=$(triplet_of "$word")-objdump
command -v "$objdump" >/dev/null || die "$objdump is missing (scripts/setup.sh installs it)"

case "$word" in
  x64) expected="stimgate.mexw64 dxprobe.mexw64 acqcore_x64.dll acqni_x64.dll acqoculant_x64.dll
         GZX_Relay_64.dll OculantClient_64.exe portsetup64.exe
         stgstdc++-6.dll stggcc_s_seh-1.dll stgwinpthread-1.dll"
       mex_modules="stimgate.mexw64 dxprobe.mexw64" ;;
  x86) expected="stimgate.mexw32 dxprobe.mexw32 acqcore_x86.dll acqeyelink_x86.dll
         GZX_Relay_32.dll OculantClient_32.exe portsetup32.exe
         stgstdc++-6.dll stggcc_s_dw2-1.dll stgwinpthread-1.dll"
       mex_modules="stimgate.mexw32 dxprobe.mexw32" ;;
  *) die "unknown platform word '$word'" ;;
esac

# Windows' own libraries that the deliverables import.
system_dlls="advapi32 avrt comctl32 comdlg32 d3d9 dinput8 dwmapi gdi32 imm32 kernel32 mf mfplat mfreadwrite
  msvcrt ole32 oleaut32 propsys setupapi shell32 shlwapi user32 version winmm ws2_32 xinput1_4"
# Vendors' libraries, each named in the README with what provides it.
vendor_dlls="libmx libmex nicaiu inpout32 inpoutx64 eyelink_core eyelink_core64 d3dx9_43"

failures=0
fail() { echo "check-install: $*" >&2; failures=$((failures + 1)); }
declare -A allowed versioned_names
for dll in $system_dlls $vendor_dlls; do allowed[$dll.dll]=1; done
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
for name in mxCreateCellArray mxCreateCellMatrix mxCreateCharArray mxCreateCharMatrixFromStrings \
  mxCreateDoubleMatrix mxCreateLogicalArray mxCreateLogicalMatrix mxCreateNumericArray mxCreateNumericMatrix \
  mxCreateSparse mxCreateSparseLogicalMatrix mxCreateStructArray mxCreateStructMatrix mxGetCell mxGetDimensions \
  mxGetField mxGetFieldByNumber mxGetIr mxGetJc mxGetNumberOfDimensions mxGetNzmax mxGetProperty mxGetString \
  mxSetCell mxSetDimensions mxSetField mxSetFieldByNumber mxSetIr mxSetJc mxSetM mxSetN mxSetNzmax mxSetProperty; do
  versioned_names[$name]=1
done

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
  mex=
  case " $mex_modules " in *" $file "*) mex=1 ;; esac
  has_entry= has_version=
  while read -r kind a b; do
    case "$kind" in
      dll) [ -n "${allowed[${a,,}]:-}" ] ||
             fail "$file imports $a, which is neither in the folder, a Windows library nor a vendor's the README names" ;;
      import) if [ -n "$mex" ] && [ "$word" = x64 ] && [ "${a,,}" = libmx.dll ] && [ -n "${versioned_names[$b]:-}" ]; then
                fail "$file imports $b from libmx.dll by its plain name, not ${b}_730"
              fi ;;
      export) [ "$a" = mexFunction ] && has_entry=1
              [ "$a" = mexfilerequiredapiversion ] && has_version=1 ;;
    esac
  done <<<"$listing"
  if [ -n "$mex" ]; then
    [ -n "$has_entry" ] || fail "$file does not export mexFunction"
    [ "$word" = x86 ] || [ -n "$has_version" ] || fail "$file does not export mexfilerequiredapiversion"
  fi
done

[ "$failures" -eq 0 ] || die "the $word installation in $folder is not what a lab should get ($failures problems)"
note "the $word installation in $folder holds the deliverables and what they need"
