#include "mariadb_client_library.h"

#include <mysql.h>
#include <QLibrary>
#include <QLoggingCategory>

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <mutex>
#include <vector>

#include "client_library_name.h"
#include "contract.h"
#include "uni_error.h"

namespace {

// The loader's reason for a refused library, for a developer (off unless asked for).
Q_LOGGING_CATEGORY(velm_client, "velm.client", QtWarningMsg)

struct TEntry_point {
  const char* name;
  QFunctionPointer address = nullptr;  // set by Load
};

struct TState {
  std::mutex mutex;
  QString file_name = Client_library_file_name();
  std::atomic<bool> loaded{false};
  std::vector<TEntry_point*> entry_points;  // every forwarder, registered before main
};

TState& State() {
  static TState state;
  return state;
}

// The loaded address of one entry point. Each forwarder registers its entry point, so that Load
// resolves them all at once and a library that lacks one is refused before it is used.
template <typename TFunction>
class TForward {
 public:
  explicit TForward(const char* name) : entry_{name} { State().entry_points.push_back(&entry_); }
  // Loads the library on first use, also for callers that did not load it first.
  TFunction Get() {
    if (!State().loaded.load(std::memory_order_acquire)) TMariadb_client_library::Load();
    return reinterpret_cast<TFunction>(entry_.address);
  }

 private:
  TEntry_point entry_;
};

}  // namespace

void TMariadb_client_library::Load() {
  TState& state = State();
  if (state.loaded.load(std::memory_order_acquire)) return;
  const std::lock_guard lock(state.mutex);
  if (state.loaded.load(std::memory_order_relaxed)) return;

  QLibrary library(state.file_name);
  // Binds every symbol now, so that a missing dependency (the TLS libraries) shows here and
  // not as a crash in the middle of a query.
  library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
  if (!library.load()) {
    // The system's own reason is in English (Qt's and the loader's texts); the line is ours.
    qCInfo(velm_client) << library.errorString();
    throw EUniError(QStringLiteral("Не удалось загрузить клиентскую библиотеку MariaDB «%1»: "
                                   "библиотека не найдена или не загружается; %2")
                        .arg(state.file_name, Client_library_remedy()));
  }
  for (TEntry_point* entry : state.entry_points) {
    entry->address = library.resolve(entry->name);
    if (entry->address == nullptr) {
      library.unload();
      throw EUniError(QStringLiteral("В клиентской библиотеке MariaDB «%1» нет функции %2")
                          .arg(state.file_name, QLatin1String(entry->name)));
    }
  }
  // QLibrary's destructor leaves the library loaded: open sessions keep using it.
  state.loaded.store(true, std::memory_order_release);
}

bool TMariadb_client_library::Loaded() { return State().loaded.load(std::memory_order_acquire); }

QString TMariadb_client_library::File_name() {
  TState& state = State();
  const std::lock_guard lock(state.mutex);
  return state.file_name;
}

void TMariadb_client_library::Set_file_name(const QString& file_name) {
  TState& state = State();
  const std::lock_guard lock(state.mutex);
  VELM_ASSERT(!state.loaded.load(std::memory_order_relaxed),
              QStringLiteral("The client library is loaded already"));
  state.file_name = file_name;
}

// ---- The forwarded entry points -----------------------------------------------------------------
// One line each: result, name, parameters, arguments. A definition that does not match its
// declaration in <mysql.h> fails to build (two C functions of one name).
#define VELM_FORWARD(result, name, params, args)   \
  namespace {                                      \
  TForward<decltype(&::name)> name##_entry(#name); \
  }                                                \
  extern "C" result STDCALL name params { return name##_entry.Get() args; }

// clang-format off
// ---- sessions
VELM_FORWARD(MYSQL*, mysql_init, (MYSQL* mysql), (mysql))
VELM_FORWARD(MYSQL*, mysql_real_connect, (MYSQL* mysql, const char* host, const char* user, const char* passwd, const char* db, unsigned int port, const char* unix_socket, unsigned long clientflag), (mysql, host, user, passwd, db, port, unix_socket, clientflag))
VELM_FORWARD(void, mysql_close, (MYSQL* sock), (sock))
VELM_FORWARD(my_socket, mysql_get_socket, (MYSQL* mysql), (mysql))
VELM_FORWARD(unsigned int, mysql_get_timeout_value_ms, (const MYSQL* mysql), (mysql))
// ---- sessions, non-blocking: each _start returns the events it waits for, each _cont resumes
VELM_FORWARD(int, mysql_real_connect_start, (MYSQL** ret, MYSQL* mysql, const char* host, const char* user, const char* passwd, const char* db, unsigned int port, const char* unix_socket, unsigned long clientflag), (ret, mysql, host, user, passwd, db, port, unix_socket, clientflag))
VELM_FORWARD(int, mysql_real_connect_cont, (MYSQL** ret, MYSQL* mysql, int status), (ret, mysql, status))
VELM_FORWARD(int, mysql_set_character_set_start, (int* ret, MYSQL* mysql, const char* csname), (ret, mysql, csname))
VELM_FORWARD(int, mysql_set_character_set_cont, (int* ret, MYSQL* mysql, int status), (ret, mysql, status))
// ---- errors
VELM_FORWARD(unsigned int, mysql_errno, (MYSQL* mysql), (mysql))
VELM_FORWARD(const char*, mysql_error, (MYSQL* mysql), (mysql))
VELM_FORWARD(const char*, mysql_sqlstate, (MYSQL* mysql), (mysql))
// ---- what the server reports of the session's changes
VELM_FORWARD(int, mysql_session_track_get_first, (MYSQL* mysql, enum enum_session_state_type type, const char** data, size_t* length), (mysql, type, data, length))
VELM_FORWARD(int, mysql_session_track_get_next, (MYSQL* mysql, enum enum_session_state_type type, const char** data, size_t* length), (mysql, type, data, length))
// ---- statements and their results
VELM_FORWARD(int, mysql_real_query, (MYSQL* mysql, const char* q, unsigned long length), (mysql, q, length))
VELM_FORWARD(MYSQL_RES*, mysql_store_result, (MYSQL* mysql), (mysql))
VELM_FORWARD(int, mysql_real_query_start, (int* ret, MYSQL* mysql, const char* q, unsigned long length), (ret, mysql, q, length))
VELM_FORWARD(int, mysql_real_query_cont, (int* ret, MYSQL* mysql, int status), (ret, mysql, status))
VELM_FORWARD(int, mysql_send_query_start, (int* ret, MYSQL* mysql, const char* q, unsigned long length), (ret, mysql, q, length))
VELM_FORWARD(int, mysql_send_query_cont, (int* ret, MYSQL* mysql, int status), (ret, mysql, status))
VELM_FORWARD(int, mysql_read_query_result_start, (my_bool* ret, MYSQL* mysql), (ret, mysql))
VELM_FORWARD(int, mysql_read_query_result_cont, (my_bool* ret, MYSQL* mysql, int status), (ret, mysql, status))
VELM_FORWARD(int, mysql_store_result_start, (MYSQL_RES** ret, MYSQL* mysql), (ret, mysql))
VELM_FORWARD(int, mysql_store_result_cont, (MYSQL_RES** ret, MYSQL* mysql, int status), (ret, mysql, status))
VELM_FORWARD(int, mysql_next_result_start, (int* ret, MYSQL* mysql), (ret, mysql))
VELM_FORWARD(int, mysql_next_result_cont, (int* ret, MYSQL* mysql, int status), (ret, mysql, status))
VELM_FORWARD(void, mysql_free_result, (MYSQL_RES* result), (result))
VELM_FORWARD(int, mysql_next_result, (MYSQL* mysql), (mysql))
VELM_FORWARD(unsigned int, mysql_field_count, (MYSQL* mysql), (mysql))
VELM_FORWARD(my_ulonglong, mysql_affected_rows, (MYSQL* mysql), (mysql))
VELM_FORWARD(unsigned int, mysql_warning_count, (MYSQL* mysql), (mysql))
VELM_FORWARD(const char*, mysql_info, (MYSQL* mysql), (mysql))
VELM_FORWARD(unsigned int, mysql_num_fields, (MYSQL_RES* res), (res))
VELM_FORWARD(MYSQL_FIELD*, mysql_fetch_fields, (MYSQL_RES* res), (res))
VELM_FORWARD(MYSQL_ROW, mysql_fetch_row, (MYSQL_RES* result), (result))
VELM_FORWARD(unsigned long*, mysql_fetch_lengths, (MYSQL_RES* result), (result))
VELM_FORWARD(my_ulonglong, mysql_num_rows, (MYSQL_RES* res), (res))
VELM_FORWARD(MYSQL_ROWS*, mysql_row_tell, (MYSQL_RES* res), (res))
VELM_FORWARD(MYSQL_ROW_OFFSET, mysql_row_seek, (MYSQL_RES* result, MYSQL_ROW_OFFSET offset), (result, offset))
VELM_FORWARD(MARIADB_CHARSET_INFO*, mariadb_get_charset_by_nr, (unsigned int csnr), (csnr))
// clang-format on

// mysql_optionsv is variadic, so it cannot forward through the macro. Every option takes one
// value, a pointer, except the three below, which take a second one.
namespace {
TForward<decltype(&::mysql_optionsv)> mysql_optionsv_entry("mysql_optionsv");
}

extern "C" int mysql_optionsv(MYSQL* mysql, enum mysql_option option, ...) {
  const auto forward = mysql_optionsv_entry.Get();  // may throw: before va_start
  va_list values;
  // The header fixes the last named parameter as an enum, which clang warns about as va_start's
  // anchor; the enum is passed as a full int-sized register or slot, so the values after it are
  // found where the caller put them.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif
  va_start(values, option);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
  const void* value = va_arg(values, const void*);
  int result = 0;
  switch (option) {
    case MYSQL_OPT_CONNECT_ATTR_ADD:  // key and value
    case MARIADB_OPT_USERDATA: {
      const void* second = va_arg(values, const void*);
      result = forward(mysql, option, value, second);
      break;
    }
    case MARIADB_OPT_PROXY_HEADER: {  // data and its length
      const size_t length = va_arg(values, size_t);
      result = forward(mysql, option, value, length);
      break;
    }
    default:
      result = forward(mysql, option, value);
      break;
  }
  va_end(values);
  return result;
}
