#ifndef VORN_LOG_RULE_OUTPUT_H
#define VORN_LOG_RULE_OUTPUT_H

#include "zlog/rule.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The output writers a rule chooses from when it is parsed. Each renders
 * the thread's record with the rule's format and delivers it; 0 or -1. */
int zlog_rule_output_static_file_single(zlog_rule_t *a_rule, zlog_thread_t *a_thread);
int zlog_rule_output_static_file_rotate(zlog_rule_t *a_rule, zlog_thread_t *a_thread);
int zlog_rule_output_dynamic_file_single(zlog_rule_t *a_rule, zlog_thread_t *a_thread);
int zlog_rule_output_dynamic_file_rotate(zlog_rule_t *a_rule, zlog_thread_t *a_thread);
int zlog_rule_output_stdout(zlog_rule_t *a_rule, zlog_thread_t *a_thread);
int zlog_rule_output_stderr(zlog_rule_t *a_rule, zlog_thread_t *a_thread);
int zlog_rule_output_pipe(zlog_rule_t *a_rule, zlog_thread_t *a_thread);
int zlog_rule_output_syslog(zlog_rule_t *a_rule, zlog_thread_t *a_thread);
int zlog_rule_output_static_record(zlog_rule_t *a_rule, zlog_thread_t *a_thread);
int zlog_rule_output_dynamic_record(zlog_rule_t *a_rule, zlog_thread_t *a_thread);
int zlog_rule_output_memlog(zlog_rule_t *a_rule, zlog_thread_t *a_thread);

/* Opens `path` for appending, creating it with the rule's file permissions,
 * as every file output of the rule does. A directory that is missing (a
 * dynamic path's, or one removed since) is made and the open tried once
 * more. Returns the descriptor, or -1 after reporting the failure. */
int zlog_rule_open(zlog_rule_t *a_rule, const char *path);

#ifdef __cplusplus
}
#endif

#endif
