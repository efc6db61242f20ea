# The Debian package of the installed tree: `cpack -G DEB` in the build folder writes
# surgery-synth_<version>_<arch>.deb. The programs' library dependencies (Boost serialization, zlib,
# OpenSSL) come from dpkg-shlibdeps; the Python side is named here: the loader needs pandas, the
# report and the plots matplotlib, the learning tasks' baseline scikit-learn, both only recommended,
# so that making and loading data sets installs no drawing or learning stack (apt-get install
# --no-install-recommends).
set(BDD_MAINTAINER "Seed 6df7c3e0 maintainers <maintainers@users.noreply.c-seed-6df7c3e0.example>")

# What Debian asks of every package: its copyright and its changelog in /usr/share/doc/<package>/.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.Debian.in ${PROJECT_BINARY_DIR}/packaging/changelog.Debian @ONLY)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
  COMMAND gzip -9nf -k ${PROJECT_BINARY_DIR}/packaging/changelog.Debian
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.Debian
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
        DESTINATION ${BDD_DOC_DIR})

set(CPACK_PACKAGE_NAME ${BDD_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "surgery_synth")
set(CPACK_PACKAGE_CONTACT ${BDD_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "synthetic anaesthesia data: surgeries, vital signs, data sets")
# Lines of at most 80 characters, as Debian's control files want them.
set(CPACK_PACKAGE_DESCRIPTION
    "Command-line programs that make synthetic data about anaesthetised surgeries:
ordalys draws a sequence of surgical events from a surgery grammar, vitalys
simulates heart rate and blood pressures under those events, cohort makes whole
data sets of many surgeries and patients as CSV tables, and eventdb builds and
checks the event databases. With two sample data sets and the Python package
cohortkit (a pandas loader, a realism report and a profile plot; the report
and the plot need python3-matplotlib, which is recommended).")
set(CPACK_PACKAGE_INSTALL_DIRECTORY ${PROJECT_NAME})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_PACKAGE_NAME ${BDD_PACKAGE_NAME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, python3-pandas")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-matplotlib, python3-sklearn")
# The Python package's bytecode, compiled at install and removed at removal by Debian's own tools
# (py3compile, py3clean), so that removing the package leaves no __pycache__ folder.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/postinst ${CMAKE_CURRENT_LIST_DIR}/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Directories 0755 whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
