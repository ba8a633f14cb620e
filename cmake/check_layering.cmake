# The include check of the layers below the widgets (run by the build before core and features
# compile; see src/CMakeLists.txt). Core and the features' domain, data and application code may
# include nothing of Qt's visual modules, however spelled (<QWidget>, <QtWidgets/QWidget>,
# <qwidget.h>), nor a header of a higher layer (app/, shared/, host/, a feature's presentation/);
# core also includes no feature. Linking alone would not catch <QtWidgets/QWidget>: Qt's base include
# folder is on every Qt target's path.
#
# Input: -DRULES=<file> setting LAYERING_CHECKED_FILES, LAYERING_SOURCE_ROOT and
# LAYERING_VISUAL_HEADERS; -DSTAMP=<file> touched when every file passes.

cmake_minimum_required(VERSION 3.25)

if(NOT RULES)
    message(FATAL_ERROR "check_layering: RULES is not set")
endif()
include(${RULES})

set(visual_modules QtGui QtWidgets QtSvg QtSvgWidgets QtOpenGL QtOpenGLWidgets QtPrintSupport QtQuick QtQml)
set(violations)
foreach(file ${LAYERING_CHECKED_FILES})
    file(RELATIVE_PATH relative ${LAYERING_SOURCE_ROOT} ${file})
    set(in_core FALSE)
    if(relative MATCHES "^core/")
        set(in_core TRUE)
    endif()
    file(STRINGS ${file} lines)
    set(line_number 0)
    foreach(line IN LISTS lines)
        math(EXPR line_number "${line_number} + 1")
        if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
            continue()
        endif()
        set(included ${CMAKE_MATCH_1})
        set(reason)
        if(included MATCHES "^([^/]+)/")
            set(module ${CMAKE_MATCH_1})
            if(module IN_LIST visual_modules)
                set(reason "a header of Qt's ${module} module")
            elseif(module MATCHES "^(app|shared|host)$")
                set(reason "a header of the widgets layer (${module}/)")
            elseif(included MATCHES "^features/[^/]+/presentation/")
                set(reason "a feature's presentation header")
            elseif(in_core AND module STREQUAL "features")
                set(reason "a feature header (core sits below every feature)")
            endif()
        elseif(included IN_LIST LAYERING_VISUAL_HEADERS)
            set(reason "a header of Qt's Gui, Widgets or Svg module")
        endif()
        if(reason)
            list(APPEND violations "${relative}:${line_number}: includes <${included}>, ${reason}")
        endif()
    endforeach()
endforeach()

if(violations)
    list(JOIN violations "\n  " text)
    message(FATAL_ERROR "Core and the features' domain, data and application code stay free of widgets and "
                        "painting:\n  ${text}")
endif()
if(STAMP)
    file(TOUCH ${STAMP})
endif()
