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

# sshd closes an idle session this many seconds after the door shell would
# have: the door shell's close comes first, with its line.
set(tilkicano_door_idle_backstop 15)

# DOOR_IDLE_BACKSTOP from DOOR_IDLE (sshd's duration form: 300, 300s, 5m,
# 1h, 1d, 1w), in seconds.
function(tilkicano_door_idle_backstop idle)
  if(NOT idle MATCHES "^([0-9]+)([smhdw]?)$")
    message(FATAL_ERROR "DOOR_IDLE: not a duration such as 5m: ${idle}")
  endif()
  set(unit_s 1)
  set(unit_ 1)
  set(unit_m 60)
  set(unit_h 3600)
  set(unit_d 86400)
  set(unit_w 604800)
  math(EXPR seconds "${CMAKE_MATCH_1} * ${unit_${CMAKE_MATCH_2}} + ${tilkicano_door_idle_backstop}")
  set(DOOR_IDLE_BACKSTOP ${seconds}s PARENT_SCOPE)
endfunction()

function(tilkicano_fill_door_config output)
  if(DEFINED DOOR_IDLE AND NOT DEFINED DOOR_IDLE_BACKSTOP)
    tilkicano_door_idle_backstop(${DOOR_IDLE})
  endif()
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
