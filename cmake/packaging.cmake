# The Debian packages, one per install component (packaging/CMakeLists.txt):
#   cd BUILD && cpack      writes them into BUILD/packages
# Their version is the build's (version.txt, from git): read when cpack runs
# (cpack_version.cmake), so that packages made after a new commit and build
# carry it without a new configure.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarv)
set(CPACK_PACKAGE_VENDOR "TARV developers")
set(CPACK_PACKAGE_CONTACT "${TARV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_version.cmake)
set(CPACK_TARV_VERSION_FILE ${TARV_VERSION_FILE})
set(CPACK_STRIP_FILES ON)
# xz, as Debian's own packages: the unit's world shoreline database (95 MB)
# packs to less than half. Two threads keep cpack's time reasonable on a
# machine shared with other work.
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_THREADS 2)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL unit tools fleet sim ferrycast2 ferrycast2-dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Library packages found by dpkg-shlibdeps; libferrycast2 from the build tree,
# its package named below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/ferrycast2)

set(packaging ${PROJECT_SOURCE_DIR}/packaging/debian)

set(CPACK_DEBIAN_UNIT_PACKAGE_NAME tarv-unit)
set(CPACK_DEBIAN_UNIT_PACKAGE_SECTION net)
# The tools tarvd runs: ifconfig and route, hwclock, passwd, shutdown.
# Its services are systemd's.
set(CPACK_DEBIAN_UNIT_PACKAGE_DEPENDS "net-tools, util-linux-extra, passwd, systemd-sysv")
# tarvd loads net-snmp and OpenSSL's libcrypto itself when it first needs them
# (the SNMP controller, an application package's digests), so dpkg-shlibdeps
# does not see them: the packages that hold the libraries it was built with
# are named here.
foreach(library ${TARV_NETSNMP_LIBRARY} ${OPENSSL_CRYPTO_LIBRARY})
  get_filename_component(library_file ${library} REALPATH)
  execute_process(COMMAND dpkg-query --search ${library_file}
                  OUTPUT_VARIABLE library_owner RESULT_VARIABLE library_status ERROR_QUIET)
  if(library_status EQUAL 0 AND library_owner MATCHES "^([^:, ]+)")
    string(APPEND CPACK_DEBIAN_UNIT_PACKAGE_DEPENDS ", ${CMAKE_MATCH_1}")
  else()
    message(WARNING "no Debian package holds ${library_file}: tarv-unit will not depend on it")
  endif()
endforeach()
set(CPACK_DEBIAN_UNIT_PACKAGE_SUGGESTS "ntpsec")
# Another telnet server in /usr/sbin/telnetd.
set(CPACK_DEBIAN_UNIT_PACKAGE_CONFLICTS "inetutils-telnetd")
set(CPACK_DEBIAN_UNIT_PACKAGE_CONTROL_EXTRA
  ${packaging}/tarv-unit/conffiles ${packaging}/tarv-unit/postinst
  ${packaging}/tarv-unit/prerm ${packaging}/tarv-unit/postrm)
set(CPACK_COMPONENT_UNIT_DESCRIPTION "satellite terminal beam switching unit
TARV keeps a moving vessel's satellite terminal on the right satellite
beam. This package makes a machine beside the modem and the antenna
controller a TARV unit: the daemon tarvd with its service (enabled and
started), the unit's operator console tarvc, the command-line client
tarvctl, the telnet server (its service installed disabled), the factory
configuration and the world shoreline database.

The daemon configures the machine's network interface, clock and
administrator password as its configuration says.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME tarv-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION net)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "operator's tools for TARV units
TARV keeps a moving vessel's satellite terminal on the right satellite
beam. This package holds the operator's side: the configuration editor
TarvCfgEdit with its desktop entry and document type, tarvcfg (its
transfers on the command line), TarvSetIp (finds units on the LAN and sets
their addresses), tarv-shoreline-build (the shoreline database from
coastline data) and tarv-replay (a recorded track run against a
configuration as a unit would run it; it uses tarv-unit's shoreline
database).")

set(CPACK_DEBIAN_FLEET_PACKAGE_NAME tarv-fleet)
set(CPACK_DEBIAN_FLEET_PACKAGE_SECTION net)
# PostgreSQL only for a store beyond one machine (its dependencies, with
# libferrycast2's, are in cpack_version.cmake).
set(CPACK_DEBIAN_FLEET_PACKAGE_SUGGESTS "postgresql")
set(CPACK_DEBIAN_FLEET_PACKAGE_CONTROL_EXTRA
  ${packaging}/tarv-fleet/conffiles ${packaging}/tarv-fleet/postinst
  ${packaging}/tarv-fleet/prerm ${packaging}/tarv-fleet/postrm)
set(CPACK_COMPONENT_FLEET_DESCRIPTION "watches and updates every TARV unit of a fleet
TARV keeps a moving vessel's satellite terminal on the right satellite
beam. This package holds tarv-fleet, the network operations centre's side:
an inventory of units (added by hand, from a file or by a LAN scan), a
collector that polls every unit's status, events, track and handoff
decisions over the unit's own protocols, alarms, pushes of a configuration
to groups of units (only what changed), log fetches and a compliance
export per vessel, with a store on SQLite or PostgreSQL. Its service is
enabled and started.")

set(CPACK_DEBIAN_SIM_PACKAGE_NAME tarv-sim)
set(CPACK_DEBIAN_SIM_PACKAGE_SECTION net)
# The demo's namespaces and links; the SLB controller is snmpd.
set(CPACK_DEBIAN_SIM_PACKAGE_DEPENDS "iproute2")
set(CPACK_DEBIAN_SIM_PACKAGE_RECOMMENDS "snmpd")
set(CPACK_COMPONENT_SIM_DESCRIPTION "simulated peers of TARV units, and a demo voyage
TARV keeps a moving vessel's satellite terminal on the right satellite
beam. This package holds programs that play the unit's peers: the
satellite modem (three models), the Seatel, Orbit, VEXA and SLB (SNMPv3)
antenna controllers with a vessel that sails a route, and the management
system; and tarv-demo, a simulated voyage of a unit in a private network,
with a unit of its own (tarvd, tarvctl and tarvc, the daemon in a sandbox:
no service is installed or started, and the machine's network, clock and
passwords are left alone) and the demo's recorded tracks for tarv-replay.")

set(CPACK_DEBIAN_FERRYCAST2_PACKAGE_NAME libferrycast2-1)
set(CPACK_DEBIAN_FERRYCAST2_PACKAGE_SECTION libs)
# Its shlibs file (CPack writes one for every package with a shared
# library: this one alone has any) and the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_FERRYCAST2_PACKAGE_CONTROL_EXTRA ${packaging}/libferrycast2-1/triggers)
set(CPACK_COMPONENT_FERRYCAST2_DESCRIPTION "file transfer client library for TARV units
The client side of version 2 of the file transfer that TARV units serve:
puts and gets paced at a chosen rate, with progress and cancellation.")

set(CPACK_DEBIAN_FERRYCAST2-DEV_PACKAGE_NAME libferrycast2-dev)
set(CPACK_DEBIAN_FERRYCAST2-DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_FERRYCAST2-DEV_DESCRIPTION "file transfer client library for TARV units (development files)
The headers of libferrycast2, the client side of version 2 of the file
transfer that TARV units serve, and its CMake package:
find_package(ferrycast2) and the target ferrycast2::ferrycast2.")

include(CPack)
