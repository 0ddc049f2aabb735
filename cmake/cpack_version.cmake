# Read by cpack as it starts (CPACK_PROJECT_CONFIG_FILE): the packages carry
# the version of the build they are made from, and the packages that stand on
# libferrycast2 want exactly that one.
if(NOT EXISTS "${CPACK_TARV_VERSION_FILE}")
  message(FATAL_ERROR "${CPACK_TARV_VERSION_FILE} is missing: build the tree before making its packages")
endif()
file(STRINGS "${CPACK_TARV_VERSION_FILE}" tarv_version LIMIT_COUNT 1)
set(CPACK_PACKAGE_VERSION "${tarv_version}")
set(CPACK_DEBIAN_PACKAGE_VERSION "${tarv_version}")
# The operator's windows need a platform plugin of Qt's (xcb, wayland), which
# the library packages only recommend.
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libferrycast2-1 (= ${tarv_version}), qt6-qpa-plugins")
set(CPACK_DEBIAN_FERRYCAST2-DEV_PACKAGE_DEPENDS "libferrycast2-1 (= ${tarv_version})")
# The fleet's service is systemd's; its web page draws with Debian's Leaflet.
set(CPACK_DEBIAN_FLEET_PACKAGE_DEPENDS "libferrycast2-1 (= ${tarv_version}), systemd, libjs-leaflet")
