# Prints every vek command of the README (or of a page of docs/), one a line, in the order
# they stand:
# - in ```sh blocks, every line that starts with `vek ` after its indentation (lines
#   continued with a backslash joined first, a trailing `# comment` dropped);
# - in the set-up, main job and "Using vek" sections, also the vek step of a `&&` chain in a ```sh
#   block (`build/release/vek batch` as `vek batch`) and every inline `vek ...` span that
#   gives the command arguments;
# - with -v headings=1 (the pages of docs/), also every such inline span in a heading
#   (`## One solve: `vek solve --seed 4``), the command the section follows.
# White space inside a command is folded to single spaces.

function fold(text) {
    gsub(/[ \t]+/, " ", text)
    sub(/^ /, "", text)
    sub(/ $/, "", text)
    return text
}

# Prints every inline `vek COMMAND ARGUMENTS` span of the line. A span that names a
# command alone (`vek sweep`) is prose about it, not a command.
function print_spans(text) {
    while (match(text, /`vek [^`]*`/)) {
        span = fold(substr(text, RSTART + 1, RLENGTH - 2))
        if (span ~ /^vek [^ ]+ /) {
            print span
        }
        text = substr(text, RSTART + RLENGTH)
    }
}

function without_comment(text) {
    sub(/[ \t]+#.*$/, "", text)
    return text
}

headings && !in_block && /^#+ / {
    print_spans($0)
}

/^## / {
    section = $0
    wide = (section ~ /^## Set-up/ || section == "## The main job" || section == "## Using vek")
}

/^```/ {
    if (in_block) {
        in_block = 0
    } else if ($0 == "```sh") {
        in_block = 1
        pending = ""
    }
    next
}

in_block {
    line = pending $0
    if (line ~ /\\$/) {
        sub(/\\$/, " ", line)
        pending = line
        next
    }
    pending = ""
    if (line ~ /^[ \t]*vek /) {
        print fold(without_comment(line))
    } else if (wide) {
        n = split(without_comment(line), steps, /&&/)
        for (i = 1; i <= n; i++) {
            step = fold(steps[i])
            if (step ~ /^([^ ]*\/)?vek( |$)/) {
                sub(/^[^ ]*\/vek/, "vek", step)
                print step
            }
        }
    }
    next
}

wide && !(headings && /^#+ /) {
    print_spans($0)
}
