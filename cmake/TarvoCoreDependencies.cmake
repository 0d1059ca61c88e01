# What tarvo_core (src/) needs, for the main build and the fuzz build alike.
list(APPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}")
find_package(Threads REQUIRED)
find_package(FastFloat REQUIRED) # Debian's libfast-float-dev: FastFloat::fast_float
find_package(Lib3ds REQUIRED)    # cmake/FindLib3ds.cmake: lib3ds::lib3ds
