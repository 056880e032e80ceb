#ifndef VORN_ZLOG_ZC_LIMITS_H
#define VORN_ZLOG_ZC_LIMITS_H

/* Fixed text fields: paths, names and keys hold MAXLEN_PATH characters,
 * configuration lines, patterns and time texts MAXLEN_CFG_LINE. */
#define MAXLEN_PATH 1024
#define MAXLEN_CFG_LINE (MAXLEN_PATH * 4)

#endif
