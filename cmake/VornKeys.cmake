# The built-in public keys belong to the bank's server and come with the
# deployment: VORN_KEYS_FILE names a text file of three lines, the Base64
# texts of the SM2 "test" point, the SM2 "product" point and the RSA-1024
# DER RSAPublicKey. Configuration refuses keys that the plug-in could not use.
set(VORN_KEYS_FILE "" CACHE FILEPATH
    "File with the Base64 texts of the built-in public keys (SM2 test, SM2 product, RSA-1024)")

# Tests that decrypt with the fixtures' private keys run only against the test set.
set(VORN_TEST_KEYS_DIR ${PROJECT_SOURCE_DIR}/tests/fixtures/keys CACHE INTERNAL "")
if(VORN_KEYS_FILE)
  set(VORN_KEYS_ARE_TEST_SET OFF CACHE INTERNAL "")
  set(keys_file ${VORN_KEYS_FILE})
else()
  set(VORN_KEYS_ARE_TEST_SET ON CACHE INTERNAL "")
  set(keys_file ${VORN_TEST_KEYS_DIR}/builtin_keys.txt)
  message(WARNING "VORN_KEYS_FILE is not set: the plug-in is built with the "
                  "project's test key set (${keys_file}), whose private keys "
                  "are public. Do not deploy this build.")
endif()
if(NOT EXISTS ${keys_file})
  message(FATAL_ERROR "Key file ${keys_file} does not exist")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${keys_file})

find_program(VORN_OPENSSL_EXECUTABLE openssl REQUIRED)

file(STRINGS ${keys_file} key_lines)
list(LENGTH key_lines key_count)
if(NOT key_count EQUAL 3)
  message(FATAL_ERROR "${keys_file}: expected 3 lines (SM2 test, SM2 product, "
                      "RSA-1024), found ${key_count}")
endif()
list(GET key_lines 0 VORN_SM2_TEST_KEY)
list(GET key_lines 1 VORN_SM2_PRODUCT_KEY)
list(GET key_lines 2 VORN_RSA_KEY)

# Splits a Base64 text into PEM lines of 64 characters.
function(vorn_pem_body text out)
  set(body "")
  string(LENGTH "${text}" length)
  set(offset 0)
  while(offset LESS length)
    string(SUBSTRING "${text}" ${offset} 64 line)
    string(APPEND body "${line}\n")
    math(EXPR offset "${offset} + 64")
  endwhile()
  set(${out} "${body}" PARENT_SCOPE)
endfunction()

function(vorn_check_openssl what pem_file)
  execute_process(COMMAND ${VORN_OPENSSL_EXECUTABLE} ${ARGN} -in ${pem_file}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what}: openssl refused the key:\n${errors}")
  endif()
  set(openssl_output "${output}" PARENT_SCOPE)
endfunction()

set(check_dir ${CMAKE_BINARY_DIR}/keys-check)
file(MAKE_DIRECTORY ${check_dir})

# An SM2 point becomes an SM2 SubjectPublicKeyInfo for openssl to judge. Its
# 27-byte DER prefix is a whole number of Base64 groups, so its text simply
# goes in front of the point's text.
set(sm2_spki_prefix "MFkwEwYHKoZIzj0CAQYIKoEcz1UBgi0DQgAE")
foreach(name TEST PRODUCT)
  set(text "${VORN_SM2_${name}_KEY}")
  string(LENGTH "${text}" length)
  if(NOT text MATCHES "^[A-Za-z0-9+/]+==$" OR NOT length EQUAL 88)
    message(FATAL_ERROR "${keys_file}: the SM2 ${name} key must be the "
                        "88-character Base64 text of a 64-byte point")
  endif()
  vorn_pem_body("${sm2_spki_prefix}${text}" body)
  set(pem ${check_dir}/sm2_${name}.pem)
  file(WRITE ${pem} "-----BEGIN PUBLIC KEY-----\n${body}-----END PUBLIC KEY-----\n")
  vorn_check_openssl("SM2 ${name} key (not a point of the SM2 curve?)" ${pem}
                     pkey -pubin -pubcheck -noout)
endforeach()

string(LENGTH "${VORN_RSA_KEY}" length)
if(NOT VORN_RSA_KEY MATCHES "^[A-Za-z0-9+/]+=$" OR NOT length EQUAL 188)
  message(FATAL_ERROR "${keys_file}: the RSA key must be the 188-character "
                      "Base64 text of a 140-byte DER RSAPublicKey")
endif()
vorn_pem_body("${VORN_RSA_KEY}" body)
set(pem ${check_dir}/rsa.pem)
file(WRITE ${pem} "-----BEGIN RSA PUBLIC KEY-----\n${body}-----END RSA PUBLIC KEY-----\n")
vorn_check_openssl("RSA key" ${pem} rsa -RSAPublicKey_in -text -noout)
if(NOT openssl_output MATCHES "Public-Key: \\(1024 bit\\)"
   OR NOT openssl_output MATCHES "Exponent: 65537 ")
  message(FATAL_ERROR "${keys_file}: the RSA key must be 1024-bit with exponent 65537")
endif()
