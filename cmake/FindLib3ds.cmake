# lib3ds (Debian's lib3ds-dev) ships neither a CMake package nor a pkg-config file.
# Defines Lib3ds_FOUND and the imported target lib3ds::lib3ds.
find_library(LIB3DS_LIBRARY NAMES 3ds)
find_path(LIB3DS_INCLUDE_DIR NAMES lib3ds/file.h)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Lib3ds REQUIRED_VARS LIB3DS_LIBRARY LIB3DS_INCLUDE_DIR)
if(Lib3ds_FOUND AND NOT TARGET lib3ds::lib3ds)
  add_library(lib3ds::lib3ds UNKNOWN IMPORTED)
  set_target_properties(lib3ds::lib3ds PROPERTIES IMPORTED_LOCATION "${LIB3DS_LIBRARY}"
                        INTERFACE_INCLUDE_DIRECTORIES "${LIB3DS_INCLUDE_DIR}")
endif()
mark_as_advanced(LIB3DS_LIBRARY LIB3DS_INCLUDE_DIR)
