# The SSH door's files, as component `door`, which a plain install leaves
# out (cmake --install BUILD --component door):
#
#   <prefix>/lib/tilkicano-door/chroot/door        the door shell
#   <prefix>/lib/tilkicano-door/chroot/tilkicano   the program
#   <sysconfdir>/tilkicano-door/sshd_config        the door's sshd's configuration
#
# The configuration names the chroot and the host key by the prefix and
# sysconfdir of the configure step (the door preset: /usr and /etc). The host
# key itself is made where the door is installed, not here.

set(TILKICANO_DOOR_PORT 2222 CACHE STRING "The installed door's port")
set(TILKICANO_DOOR_IDLE 5m CACHE STRING "The installed door's idle time before a conversation is closed")
set(TILKICANO_DOOR_MAX 200 CACHE STRING "The installed door's live conversations at most")
set(TILKICANO_DOOR_SECONDS 1800 CACHE STRING "The installed door's cap on one conversation, in seconds")

if(NOT TILKICANO_STATIC)
  message(STATUS "The door's chroot holds no libraries: install the door from a TILKICANO_STATIC build")
endif()

function(tilkicano_door_config output)
  set(DOOR_PORT ${TILKICANO_DOOR_PORT})
  set(DOOR_LISTEN "ListenAddress 0.0.0.0\nListenAddress ::")
  set(DOOR_HOST_KEY ${CMAKE_INSTALL_FULL_SYSCONFDIR}/tilkicano-door/ssh_host_ed25519_key)
  set(DOOR_PID_FILE /run/tilkicano-door.pid)
  set(DOOR_CHROOT ${CMAKE_INSTALL_PREFIX}/lib/tilkicano-door/chroot)
  set(DOOR_IDLE ${TILKICANO_DOOR_IDLE})
  set(DOOR_MAX ${TILKICANO_DOOR_MAX})
  set(DOOR_SECONDS ${TILKICANO_DOOR_SECONDS})
  set(DOOR_SET "")
  configure_file(${PROJECT_SOURCE_DIR}/door/sshd_config.in ${output} @ONLY)
endfunction()
tilkicano_door_config(${PROJECT_BINARY_DIR}/door/sshd_config)

set(tilkicano_door_chroot lib/tilkicano-door/chroot)
install(TARGETS tilkicano RUNTIME DESTINATION ${tilkicano_door_chroot} COMPONENT door EXCLUDE_FROM_ALL)
install(PROGRAMS $<TARGET_FILE:tilkicano_door_shell> DESTINATION ${tilkicano_door_chroot} RENAME door
        COMPONENT door EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_BINARY_DIR}/door/sshd_config DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/tilkicano-door
        COMPONENT door EXCLUDE_FROM_ALL)
