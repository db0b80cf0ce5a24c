/*
 * Formats each GLib structured log record as one line on stderr. write_line takes the GLIB_DOMAIN
 * and MESSAGE fields, leaves filtering to GLib's default rules and stamps the line with local time
 * to the millisecond. install_default_logger registers it as the process's writer.
 */
#include "ui/shell/logger.hpp"

#include <glib.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace ui::shell {

namespace {

// The checks run from most to least severe, so a value with several level bits set gets the most
// severe name; any value without the listed bits prints as DEBUG.
const char* level_name(GLogLevelFlags level) {
  if (level & G_LOG_LEVEL_ERROR) return "ERROR";
  if (level & G_LOG_LEVEL_CRITICAL) return "CRITICAL";
  if (level & G_LOG_LEVEL_WARNING) return "WARNING";
  if (level & G_LOG_LEVEL_MESSAGE) return "MESSAGE";
  if (level & G_LOG_LEVEL_INFO) return "INFO";
  return "DEBUG";
}

GLogWriterOutput write_line(GLogLevelFlags level, const GLogField* fields, gsize n_fields,
                            gpointer) {
  const char* domain = nullptr;
  const char* message = nullptr;
  for (gsize i = 0; i < n_fields; ++i) {
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0)
      domain = static_cast<const char*>(fields[i].value);
    if (std::strcmp(fields[i].key, "MESSAGE") == 0)
      message = static_cast<const char*>(fields[i].value);
  }
  // Dropped records still return handled, so GLib counts them as written.
  if (g_log_writer_default_would_drop(level, domain)) return G_LOG_WRITER_HANDLED;

  GDateTime* now = g_date_time_new_now_local();
  gchar* stamp = g_date_time_format(now, "%H:%M:%S");
  // For example, 123456 microseconds give 123, and 7000 give 7, which %03d prints as "007".
  int millis = g_date_time_get_microsecond(now) / 1000;
  // A missing or empty domain prints as "app", and a missing message prints as nothing.
  std::fprintf(stderr, "%s.%03d %s %s: %s\n", stamp, millis, level_name(level),
               domain != nullptr && *domain != '\0' ? domain : "app",
               message != nullptr ? message : "");
  std::fflush(stderr);
  g_free(stamp);
  g_date_time_unref(now);
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

void install_default_logger() {
  static std::once_flag once;
  // call_once sets the writer only on the first call.
  std::call_once(once, [] { g_log_set_writer_func(write_line, nullptr, nullptr); });
}

}  // namespace ui::shell
