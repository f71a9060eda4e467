# The door's sshd configuration, filled from the template sshd_config.in
# beside this file: the one way every door fills it. The build includes this
# file for the installed door (tilkicano_fill_door_config); run_door.sh runs
# it as a script for the door of a build tree, with that run's values:
#
#   cmake -DOUTPUT=FILE -DDOOR_PORT=2222 ... -P platform/door/door_config.cmake
#
# Each @NAME@ of the template takes the value of the variable NAME. Every one
# must have a value (an empty one counts): a placeholder added to the
# template that a door does not give fails that door's fill, instead of
# leaving a hole in its configuration.

set(tilkicano_door_template ${CMAKE_CURRENT_LIST_DIR}/sshd_config.in)

function(tilkicano_fill_door_config output)
  file(READ ${tilkicano_door_template} template)
  string(REGEX MATCHALL "@[A-Z_]+@" placeholders "${template}")
  list(REMOVE_DUPLICATES placeholders)
  foreach(placeholder IN LISTS placeholders)
    string(REPLACE "@" "" name ${placeholder})
    if(NOT DEFINED ${name})
      message(FATAL_ERROR "sshd_config.in: no value for ${placeholder}")
    endif()
  endforeach()
  configure_file(${tilkicano_door_template} ${output} @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED OUTPUT)
    message(FATAL_ERROR "usage: cmake -DOUTPUT=FILE -DDOOR_PORT=PORT ... -P door_config.cmake")
  endif()
  tilkicano_fill_door_config(${OUTPUT})
endif()
