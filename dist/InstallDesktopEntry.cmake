# Run by cmake --install: writes the desktop entry for the prefix being installed to
# (known only now: --prefix P, and DESTDIR when a package's files are staged). The entry
# runs the installed program by its full path, quoted as the Desktop Entry format asks.
set(program "${CMAKE_INSTALL_PREFIX}/${ZAV_BINDIR}/zav")
# Inside the quotes " ` $ \ take a backslash; then the string value doubles every backslash.
string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${program}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
set(ZAV_EXEC "\"${quoted}\"")
string(REPLACE "\\" "\\\\" ZAV_TRYEXEC "${program}")
set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${ZAV_DATADIR}/applications/zav.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${ZAV_ENTRY_TEMPLATE}" "${entry}" @ONLY)
