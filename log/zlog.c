#include "zlog_env.h"

pthread_rwlock_t zlog_env_lock = PTHREAD_RWLOCK_INITIALIZER;
int zlog_env_is_init;
int zlog_env_init_version;
zlog_conf_t *zlog_env_conf;
zc_hashtable_t *zlog_env_categories;
zc_hashtable_t *zlog_env_records;
zlog_category_t *zlog_default_category;
size_t zlog_env_reload_conf_count;
char zlog_memlog_rule[512];
