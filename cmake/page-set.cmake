# The page set of the chosen deployment profile: tools/build-web.mjs turns web/ into
# ${CMAKE_BINARY_DIR}/web and puts the npm copies of the CDN libraries and fonts into
# ${CMAKE_BINARY_DIR}/vendor.
#
# QUORVEL_PROFILE is a profile name (profiles/<name>.json) or the path of a profile file.
#
# Defines the target `page_set` (built by ALL) and sets, for the rest of the project:
#   QUORVEL_PROFILE_FILE    the profile's settings file
#   QUORVEL_WEB_DIR         the built page set
#   QUORVEL_VENDOR_DIR      the local copies of the CDN libraries and fonts
#   QUORVEL_START_URL       the profile's start address
#   QUORVEL_WEB_FILES       the built page set's files (absolute paths)
#   QUORVEL_PAGE_SET_STAMP  a file touched after every build of the page set; depend on it
#                           (and on the target page_set) to rebuild when the pages change

find_program(QUORVEL_NODE NAMES node nodejs REQUIRED)

if(QUORVEL_PROFILE MATCHES "\\.json$")
  get_filename_component(_qv_profile_file "${QUORVEL_PROFILE}" ABSOLUTE)
else()
  set(_qv_profile_file "${CMAKE_SOURCE_DIR}/profiles/${QUORVEL_PROFILE}.json")
endif()
if(NOT EXISTS "${_qv_profile_file}")
  message(FATAL_ERROR "Profile \"${QUORVEL_PROFILE}\" not found: ${_qv_profile_file}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_qv_profile_file}")

file(READ "${_qv_profile_file}" _qv_profile_json)
string(JSON _qv_start_url ERROR_VARIABLE _qv_json_error GET "${_qv_profile_json}" startUrl)
if(_qv_json_error)
  message(FATAL_ERROR "Profile ${_qv_profile_file} has no usable startUrl: ${_qv_json_error}")
endif()

set(QUORVEL_PROFILE_FILE "${_qv_profile_file}" CACHE INTERNAL "Settings file of the page set's profile")
set(QUORVEL_WEB_DIR "${CMAKE_BINARY_DIR}/web" CACHE INTERNAL "Built page set")
set(QUORVEL_VENDOR_DIR "${CMAKE_BINARY_DIR}/vendor" CACHE INTERNAL "Local copies of the CDN libraries and fonts")
set(QUORVEL_START_URL "${_qv_start_url}" CACHE INTERNAL "Start address of the profile")
set(QUORVEL_PAGE_SET_STAMP "${CMAKE_BINARY_DIR}/page-set.stamp" CACHE INTERNAL "Touched after every page-set build")

# Inputs: everything under web/, profiles/ and tools/, and the pinned npm packages.
file(GLOB_RECURSE _qv_web_sources CONFIGURE_DEPENDS LIST_DIRECTORIES false "${CMAKE_SOURCE_DIR}/web/*")
file(GLOB_RECURSE _qv_other_sources CONFIGURE_DEPENDS LIST_DIRECTORIES false
  "${CMAKE_SOURCE_DIR}/profiles/*" "${CMAKE_SOURCE_DIR}/tools/*")

# Outputs: every file of web/ but the planner's sources under web/app/ and hidden files.
set(_qv_web_files "")
foreach(_qv_source IN LISTS _qv_web_sources)
  file(RELATIVE_PATH _qv_rel "${CMAKE_SOURCE_DIR}/web" "${_qv_source}")
  if(_qv_rel MATCHES "^app/" OR _qv_rel MATCHES "(^|/)\\.")
    continue()
  endif()
  list(APPEND _qv_web_files "${QUORVEL_WEB_DIR}/${_qv_rel}")
endforeach()
set(QUORVEL_WEB_FILES "${_qv_web_files}" CACHE INTERNAL "Files of the built page set")

add_custom_command(
  OUTPUT "${QUORVEL_PAGE_SET_STAMP}"
  BYPRODUCTS ${QUORVEL_WEB_FILES}
  COMMAND "${QUORVEL_NODE}" "${CMAKE_SOURCE_DIR}/tools/build-web.mjs"
          --profile-file "${QUORVEL_PROFILE_FILE}"
          --out "${QUORVEL_WEB_DIR}" --vendor-out "${QUORVEL_VENDOR_DIR}"
  COMMAND "${CMAKE_COMMAND}" -E touch "${QUORVEL_PAGE_SET_STAMP}"
  DEPENDS ${_qv_web_sources} ${_qv_other_sources} "${QUORVEL_PROFILE_FILE}"
          "${CMAKE_SOURCE_DIR}/package-lock.json"
  WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
  COMMENT "Building the page set (profile ${QUORVEL_PROFILE})"
  VERBATIM)
add_custom_target(page_set ALL DEPENDS "${QUORVEL_PAGE_SET_STAMP}")
