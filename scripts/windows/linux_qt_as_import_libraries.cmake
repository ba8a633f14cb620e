# Included at the top level by scripts/check-windows when it configures the project with clang-cl
# (the MSVC command line) against this system's Linux Qt. Windows links want an import library for
# each shared library, which Linux packages do not have; at the end of the configure step every
# imported library target is told that its Linux file stands in for one, so that the generate step
# runs to the end too. Nothing of that build folder is ever compiled or linked.
function(emberhall_linux_libraries_as_import_libraries)
    get_property(targets DIRECTORY "${CMAKE_SOURCE_DIR}" PROPERTY IMPORTED_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type STREQUAL "SHARED_LIBRARY")
            continue()
        endif()
        foreach(config "" _RELWITHDEBINFO _RELEASE _DEBUG _NOCONFIG _NONE)
            get_target_property(location ${target} IMPORTED_LOCATION${config})
            if(location)
                set_target_properties(${target} PROPERTIES IMPORTED_IMPLIB${config} "${location}")
            endif()
        endforeach()
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL emberhall_linux_libraries_as_import_libraries)
