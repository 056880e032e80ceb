#ifndef VORN_EXPORT_H
#define VORN_EXPORT_H

/* Marks a symbol as part of the shared library's interface. Everything else
 * is compiled hidden; plugin/exports.map is the final word on what leaves. */
#define VORN_EXPORT __attribute__((visibility("default")))

#endif
