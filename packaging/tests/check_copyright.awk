# Checks that a Debian copyright file is in the machine-readable format 1.0: the header names
# the format, every Files paragraph has a Copyright and a License, and every licence named
# without its text has a stand-alone License paragraph with the text. lintian checks this only
# for source packages. Prints each problem; exits 1 when there is one.
# Usage: awk -f check_copyright.awk copyright
# Paragraphs are separated by blank lines; a field starts at column 0, continuation lines with a space.
function finish() {
    if (!fields) return
    paragraph++
    if (paragraph == 1) {
        if (format != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
            problem("the first paragraph does not name the format 1.0")
    } else if (has["Files"]) {
        if (!has["Copyright"]) problem("Files: " files " has no Copyright")
        if (!has["License"]) problem("Files: " files " has no License")
        else if (!licenseText) {
            n = split(licenseName, names, / (and|or) /)
            for (i = 1; i <= n; i++) needed[names[i]] = files
        }
    } else if (has["License"]) {
        if (!licenseText) problem("License: " licenseName " has no text")
        texts[licenseName] = 1
    } else problem("paragraph " paragraph " is neither Files nor License")
    delete has; fields = 0; licenseText = 0; licenseName = ""; files = ""
}
function problem(text) { print "copyright: " text; bad = 1 }
/^[ \t]*$/ { finish(); next }
/^[^ \t#][^:]*:/ {
    name = substr($0, 1, index($0, ":") - 1)
    value = substr($0, index($0, ":") + 1); sub(/^[ \t]+/, "", value); sub(/[ \t]+$/, "", value)
    has[name] = 1; fields++; current = name
    if (name == "Format") format = value
    if (name == "Files") files = value
    if (name == "License") licenseName = value
    next
}
/^[ \t]/ { if (current == "License") licenseText = 1; next }
{ problem("line " NR " is neither a field nor a continuation: " $0) }
END {
    finish()
    for (name in needed) if (!(name in texts)) problem("License " name " (Files: " needed[name] ") has no text")
    exit bad
}
