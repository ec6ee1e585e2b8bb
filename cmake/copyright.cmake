# Writes the Debian copyright file (machine-readable format) to OUTPUT, with
# the license text of LICENSE: each line indented by one blank, an empty line
# as " .".
file(READ "${SOURCE}/LICENSE" license)
string(REGEX REPLACE "^.*\n(Permission is hereby granted)" "\\1" license "${license}")
string(REGEX REPLACE "\n$" "" license "${license}")
string(REPLACE "\n" "\n " license " ${license}")
string(REPLACE "\n \n" "\n .\n" license "${license}")
file(WRITE "${OUTPUT}" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: korrapin

Files: *
Copyright: 2026 The Korrapin developers
License: Expat

License: Expat
${license}
")
