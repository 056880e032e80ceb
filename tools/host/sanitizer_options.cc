// Compiled into every program that drives the plug-in through the host.
//
// The SM3 and SM4-CBC method objects inside the plug-in are built once and
// kept for the life of the process; each dlclose of the plug-in therefore
// drops one of each, which the leak checker would report. The library has
// no frame pointers, so only the slow unwinder sees the frame that names
// them.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:EVP_CIPHER_meth_new\nleak:EVP_MD_meth_new\n";
}

extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}
