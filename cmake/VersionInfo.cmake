# Version information for our binaries: the file version, product version and descriptive texts
# that a Windows program keeps in its version resource, stored here in an ELF section of its own,
# ".kv_version", so that a label (or any reader) can show them from the file alone.
#
# Layout of the section: UTF-8 text, lines ended by "\n", the whole text ended by a NUL byte
# (the section may hold zero bytes after it). Readers ignore a "\r" at the end of a line.
#
#   KV-VERSION-INFO 1            first line, exactly: what the section is, and its layout revision
#   [fixed]                      the fixed block
#   FileVersion=1.1.1.3          four dot-separated numbers, each 0..65535
#   ProductVersion=1.0.0.0       the same
#   FileFlags=00000000           eight hexadecimal digits: 1 debug, 2 pre-release, 4 patched,
#                                8 private build, 16 info inferred, 32 special build
#   [translation]                the languages and code pages of the string blocks, in order
#   041604E4                     one per line: language (4 hex digits) and code page (4 hex digits)
#   [041604E4]                   one block of string items per translation, named like it
#   CompanyName=...              Key=Value, the key up to the first "="; the value runs to the end
#   FileDescription=Za Zavevoz   of the line (it may be empty; it holds no line break)
#   ...
#
# Group and key names are compared without regard to case. Lines a reader does not know (other
# keys in [fixed], empty lines) are skipped, so later revisions may add items. A file has no
# version information without the section or when its first line differs.
#
# kv_add_version_info(<target>
#     FILE_DESCRIPTION <text> [PRODUCT_NAME <text>] [PRODUCT_VERSION <a.b.c.d>]
#     [ORIGINAL_FILENAME <text>] [FILE_VERSION <a.b.c.d>] [INTERNAL_NAME <text>]
#     [COMPANY_NAME <text>] [LEGAL_COPYRIGHT <text>] [COMMENTS <text>]
#     [FILE_FLAGS <number>] [TRANSLATION <8 hex digits>])
#
# adds a generated C unit holding the section to <target>. Defaults: FILE_VERSION the project's
# VERSION, PRODUCT_VERSION the project's KV_PRODUCT_VERSION (else the file version), PRODUCT_NAME the project's KV_PRODUCT_NAME (else the
# file description), INTERNAL_NAME and ORIGINAL_FILENAME the target's name, COMPANY_NAME and
# LEGAL_COPYRIGHT the project's KV_COMPANY_NAME and KV_LEGAL_COPYRIGHT, FILE_FLAGS 0, TRANSLATION
# KV_VERSION_TRANSLATION (041604E4: Portuguese (Brazil), Windows-1252).

set(KV_VERSION_INFO_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/VersionInfo.c.in)

# A fixed-block version: four numbers, missing trailing ones taken as 0.
function(_kv_version_quad out value)
  if(NOT value MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
    message(FATAL_ERROR "kv_add_version_info: '${value}' is not a version of up to four numbers")
  endif()
  string(REPLACE "." ";" parts "${value}")
  list(LENGTH parts count)
  while(count LESS 4)
    list(APPEND parts 0)
    math(EXPR count "${count} + 1")
  endwhile()
  foreach(part IN LISTS parts)
    if(part GREATER 65535)
      message(FATAL_ERROR "kv_add_version_info: '${value}' has a part above 65535")
    endif()
  endforeach()
  string(REPLACE ";" "." quad "${parts}")
  set(${out} "${quad}" PARENT_SCOPE)
endfunction()

function(kv_add_version_info target)
  set(one FILE_DESCRIPTION PRODUCT_NAME PRODUCT_VERSION ORIGINAL_FILENAME FILE_VERSION INTERNAL_NAME
          COMPANY_NAME LEGAL_COPYRIGHT COMMENTS FILE_FLAGS TRANSLATION)
  cmake_parse_arguments(PARSE_ARGV 1 V "" "${one}" "")
  if(V_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kv_add_version_info: unknown arguments ${V_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT DEFINED V_FILE_VERSION)
    set(V_FILE_VERSION "${PROJECT_VERSION}")
  endif()
  if(NOT DEFINED V_PRODUCT_VERSION)
    if(DEFINED KV_PRODUCT_VERSION)
      set(V_PRODUCT_VERSION "${KV_PRODUCT_VERSION}")
    else()
      set(V_PRODUCT_VERSION "${V_FILE_VERSION}")
    endif()
  endif()
  if(NOT DEFINED V_PRODUCT_NAME)
    if(DEFINED KV_PRODUCT_NAME)
      set(V_PRODUCT_NAME "${KV_PRODUCT_NAME}")
    else()
      set(V_PRODUCT_NAME "${V_FILE_DESCRIPTION}")
    endif()
  endif()
  foreach(item INTERNAL_NAME ORIGINAL_FILENAME)
    if(NOT DEFINED V_${item})
      set(V_${item} "${target}")
    endif()
  endforeach()
  if(NOT DEFINED V_COMPANY_NAME)
    set(V_COMPANY_NAME "${KV_COMPANY_NAME}")
  endif()
  if(NOT DEFINED V_LEGAL_COPYRIGHT)
    set(V_LEGAL_COPYRIGHT "${KV_LEGAL_COPYRIGHT}")
  endif()
  if(NOT DEFINED V_FILE_FLAGS)
    set(V_FILE_FLAGS 0)
  endif()
  if(NOT DEFINED V_TRANSLATION)
    if(DEFINED KV_VERSION_TRANSLATION)
      set(V_TRANSLATION "${KV_VERSION_TRANSLATION}")
    else()
      set(V_TRANSLATION 041604E4)
    endif()
  endif()
  string(TOUPPER "${V_TRANSLATION}" V_TRANSLATION)
  if(NOT V_TRANSLATION MATCHES "^[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]$")
    message(FATAL_ERROR "kv_add_version_info: TRANSLATION '${V_TRANSLATION}' is not eight hexadecimal digits")
  endif()
  _kv_version_quad(file_quad "${V_FILE_VERSION}")
  _kv_version_quad(product_quad "${V_PRODUCT_VERSION}")
  math(EXPR flags "${V_FILE_FLAGS}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${flags}" 2 -1 flags)
  string(TOUPPER "${flags}" flags)
  string(LENGTH "${flags}" length)
  while(length LESS 8)
    string(PREPEND flags 0)
    math(EXPR length "${length} + 1")
  endwhile()

  set(text "KV-VERSION-INFO 1\n[fixed]\nFileVersion=${file_quad}\nProductVersion=${product_quad}\n")
  string(APPEND text "FileFlags=${flags}\n[translation]\n${V_TRANSLATION}\n[${V_TRANSLATION}]\n")
  foreach(pair "CompanyName;COMPANY_NAME" "FileDescription;FILE_DESCRIPTION" "FileVersion;FILE_VERSION"
               "InternalName;INTERNAL_NAME" "LegalCopyright;LEGAL_COPYRIGHT"
               "OriginalFilename;ORIGINAL_FILENAME" "ProductName;PRODUCT_NAME"
               "ProductVersion;PRODUCT_VERSION" "Comments;COMMENTS")
    list(GET pair 0 key)
    list(GET pair 1 argument)
    set(value "${V_${argument}}")
    if(value MATCHES "[\r\n]")
      message(FATAL_ERROR "kv_add_version_info: ${argument} holds a line break")
    endif()
    string(APPEND text "${key}=${value}\n")
  endforeach()

  # As a C string literal: backslashes, quotes and line ends escaped.
  string(REPLACE "\\" "\\\\" literal "${text}")
  string(REPLACE "\"" "\\\"" literal "${literal}")
  string(REPLACE "\n" "\\n\"\n    \"" literal "${literal}")
  string(REGEX REPLACE "\n    \"$" "" literal "${literal}")
  set(KV_VERSION_TEXT_LITERAL "\"${literal}")
  set(KV_VERSION_TARGET "${target}")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_info.c)
  configure_file(${KV_VERSION_INFO_TEMPLATE} ${source} @ONLY)
  target_sources(${target} PRIVATE ${source})
endfunction()
