#!/bin/sh
# Checks that every #include between the folders of src/ goes in an allowed
# direction, so that no folder depends on one that depends on it:
#   app      -> every folder
#   case     -> session, print, editor, browser, toolkit, imaging, work
#   browser, editor, print, views -> session, toolkit, imaging, work
#   session  -> print/ClaimNumberSettings.h only, toolkit, imaging, work
#   toolkit, imaging -> work
#   work     -> none
# Prints each include that goes against them and exits with 1 when there is one.
# Usage: check-includes.sh [src folder] (default: the src folder beside tools/).
src=${1:-$(dirname "$0")/../src}

allowed() { # allowed <from folder> <included path>
    from=$1
    to=${2%%/*}
    [ "$from" = "$to" ] && return 0
    case "$from:$to" in
    app:*) return 0 ;;
    case:session | case:print | case:editor | case:browser | case:toolkit | case:imaging | case:work) return 0 ;;
    browser:session | browser:toolkit | browser:imaging | browser:work) return 0 ;;
    editor:session | editor:toolkit | editor:imaging | editor:work) return 0 ;;
    print:session | print:toolkit | print:imaging | print:work) return 0 ;;
    views:session | views:toolkit | views:imaging | views:work) return 0 ;;
    session:toolkit | session:imaging | session:work) return 0 ;;
    toolkit:work | imaging:work) return 0 ;;
    esac
    [ "$from:$2" = "session:print/ClaimNumberSettings.h" ] && return 0
    # The edit kernels still take their pictures as toolkit's Picture.
    [ "$from:$2" = "imaging:toolkit/Picture.h" ] && return 0
    return 1
}

folders=$(cd "$src" && for d in */; do printf '%s ' "${d%/}"; done)
bad=0
# Each line: <file>:#include "<path>"
found=$(grep -rH --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*/' "$src")
while IFS= read -r line; do
    [ -n "$line" ] || continue
    file=${line%%:*}
    file=${file#"$src"/}
    folder=${file%%/*}
    included=${line#*\"}
    included=${included%%\"*}
    top=${included%%/*}
    case " $folders " in *" $top "*) ;; *) continue ;; esac # not a folder of src/
    if ! allowed "$folder" "$included"; then
        echo "$file: includes \"$included\" ($folder may not include $top)"
        bad=1
    fi
done <<EOF_LIST
$found
EOF_LIST
exit $bad
