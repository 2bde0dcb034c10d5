# pelorin_release_update_key(OUT KEY DEV_KEY): the update public key a build
# for users embeds. Stops the configure step with the reason when KEY is not
# 64 hex digits or is the development key (whose private half is in the
# repository).
function(pelorin_release_update_key out key dev_key)
  string(STRIP "${key}" key)
  string(TOLOWER "${key}" key)
  string(TOLOWER "${dev_key}" dev_key)
  if(NOT key MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "A release build needs the update public key: set PELORIN_UPDATE_PUBLIC_KEY "
      "to the 64 hex digits of the Ed25519 key the release lists are signed with")
  endif()
  string(LENGTH "${key}" length)
  if(NOT length EQUAL 64)
    message(FATAL_ERROR "PELORIN_UPDATE_PUBLIC_KEY is ${length} hex digits long, not 64: "
      "it is not an Ed25519 public key")
  endif()
  if(key STREQUAL dev_key)
    message(FATAL_ERROR "PELORIN_UPDATE_PUBLIC_KEY is the development key, whose private half is "
      "in the repository: a build for users must not trust it")
  endif()
  set(${out} "${key}" PARENT_SCOPE)
endfunction()

# In script mode (cmake -DKEY=... -DDEV_KEY_FILE=... -P PelorinUpdateKey.cmake)
# checks one key, for the tests of the guard.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  file(READ "${DEV_KEY_FILE}" _dev)
  string(STRIP "${_dev}" _dev)
  pelorin_release_update_key(_key "${KEY}" "${_dev}")
  message(STATUS "release key accepted: ${_key}")
endif()
