# One static library per folder of src/ (a layer), linked to the layers it
# may use. Each layer's files see the headers of src/ through a folder of
# their own, build/layer-includes/LAYER, that holds links to the layer's own
# folder and to those of every layer below it and nothing else: "net/x.h"
# from the sys layer is simply not found. Subfolders of a layer belong to it.
#   vx_add_layer(NAME [LOWER_LAYER...])
# defines vx_NAME (an INTERFACE library when the platform has no source for
# the layer) and appends it to VX_LAYER_LIBRARIES. The program entry,
# src/app/program_entry_win.cpp, belongs to the executable alone.
set(VX_LAYER_INCLUDES ${CMAKE_BINARY_DIR}/layer-includes)
set(VX_LAYER_LIBRARIES "")

function(vx_add_layer name)
  set(lower ${ARGN})
  # The layers this one sees: itself, the ones named, and all they see.
  set(visible ${name})
  foreach(below IN LISTS lower)
    get_property(seen GLOBAL PROPERTY VX_LAYER_VISIBLE_${below})
    list(APPEND visible ${seen})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  set_property(GLOBAL PROPERTY VX_LAYER_VISIBLE_${name} ${visible})

  set(includes ${VX_LAYER_INCLUDES}/${name})
  file(REMOVE_RECURSE ${includes})
  file(MAKE_DIRECTORY ${includes})
  foreach(layer IN LISTS visible)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${layer} ${includes}/${layer} SYMBOLIC)
  endforeach()

  vx_collect_sources(sources ${CMAKE_SOURCE_DIR}/src/${name})
  list(FILTER sources EXCLUDE REGEX "/program_entry_win\\.cpp$")
  set(target vx_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PRIVATE ${includes} ${CMAKE_BINARY_DIR}/generated)
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  foreach(below IN LISTS lower)
    target_link_libraries(${target} ${scope} vx_${below})
  endforeach()
  if(NOT lower)
    target_link_libraries(${target} ${scope} vx_system_libraries)
  endif()
  list(APPEND VX_LAYER_LIBRARIES ${target})
  set(VX_LAYER_LIBRARIES ${VX_LAYER_LIBRARIES} PARENT_SCOPE)
endfunction()
