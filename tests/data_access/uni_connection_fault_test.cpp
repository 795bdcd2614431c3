// Faults after connecting, each real: a network that goes silent, is cut or trickles (a proxy
// between client and server), a frozen server (SIGSTOP), another session's locks, a session the
// server ends. Each call ends within its case's bound with a clear error shown by the default
// handler; a lost session is closed, and the next call connects anew and works.

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include "fault_proxy.h"
#include "message_box_answerer.h"
#include "second_session.h"
#include "server_test_support.h"
#include "velm_application.h"

namespace {

// The bounds the tests give the connection, small so that the table runs in seconds.
constexpr int kConnect_s = 2;
constexpr int kRead_s = 2;
constexpr int kWrite_s = 2;
constexpr int kLock_wait_s = 1;
// Above the read time-out, so that the cases above still end by their own time-outs.
constexpr int kCall_s = 4;
// A byte every 200 ms never leaves a wait silent for the read time-out.
constexpr int kTrickle_ms = 200;
// What a call may take beyond the time-out that ends it: the client's own work, the socket
// buffers filling before a write waits (0.7 s measured), and the delays of a loaded machine.
constexpr double kSlack_s = 3.0;

// The time-outs of one case. Where one time-out must end the call, the other and the whole-call
// bound sit beyond it by more than the slack, so that a swap of the two shows in the time taken.
struct TBounds {
  int read_s = kRead_s;
  int write_s = kWrite_s;
  int call_s = kCall_s;
};
constexpr int kFar_s = kRead_s + 2 * static_cast<int>(kSlack_s);  // 8 s
constexpr TBounds kRead_ends{kRead_s, kFar_s, kFar_s};
constexpr TBounds kWrite_ends{kFar_s, kWrite_s, kFar_s};

// Everything a fault case may need; the server of its own and the second session are made only
// for the cases that use them.
struct TFault_rig {
  TMariadb_server_info fixture;
  QString table;  // of this process: other suites run beside this one
  std::unique_ptr<TFault_proxy> proxy;
  QTemporaryDir own_folder;
  std::optional<TMariadb_server> own_server;
  std::unique_ptr<TSecond_session> second;

  TSecond_session& Second() {
    if (!second) second = std::make_unique<TSecond_session>(fixture);
    return *second;
  }
};

struct TFault_case {
  const char* name;
  // Points the connection at its server, opens the session, then makes the fault happen.
  std::function<void(TFault_rig&, TUniConnection&)> fault;
  std::function<QString(const TFault_rig&)> sql;
  double bound_s;
  unsigned code;
  bool lost;
  std::function<void(TFault_rig&)> repair;
  TBounds bounds = {};
};

void Through_proxy(TFault_rig& rig, TUniConnection& connection) {
  connection.Port = rig.proxy->Port();
  connection.Connect();
}

// Opens the session through the proxy, which then takes the mode: at once, or after passing this
// many bytes towards the client.
auto Through_proxy_then(TFault_proxy::TMode mode, qint64 bytes_to_client = 0) {
  return [=](TFault_rig& rig, TUniConnection& connection) {
    Through_proxy(rig, connection);
    if (bytes_to_client > 0)
      rig.proxy->Set_mode_after(bytes_to_client, mode);
    else
      rig.proxy->Set_mode(mode);
  };
}

QString Select_one(const TFault_rig&) { return QStringLiteral("SELECT 1"); }
// An answer far longer than what the proxy passes before its fault.
QString Long_answer(const TFault_rig&) { return QStringLiteral("SELECT REPEAT('x', 4000000)"); }

void Pass(TFault_rig& rig) { rig.proxy->Set_mode(TFault_proxy::TMode::Pass); }
void Release_locks(TFault_rig& rig) { rig.second.reset(); }
void Nothing(TFault_rig&) {}

std::vector<TFault_case> Fault_cases() {
  const auto stall = TFault_proxy::TMode::Stall;
  const auto cut = TFault_proxy::TMode::Cut;
  return {
      {"network silent after connecting", Through_proxy_then(stall), Select_one, kRead_s + kSlack_s,
       2013, true, Pass, kRead_ends},
      {"network silent in the middle of an answer", Through_proxy_then(stall, 1000), Long_answer,
       kRead_s + kSlack_s, 2013, true, Pass, kRead_ends},
      {"network silent while a long statement is sent", Through_proxy_then(stall),
       [](const TFault_rig&) {
         return QStringLiteral("DO '%1'").arg(QString(14 * 1024 * 1024, QLatin1Char('x')));
       },
       kWrite_s + kSlack_s, 2006, true, Pass, kWrite_ends},
      // The answer (about 150 bytes) would take 30 s at this rate; the call's bound ends it.
      {"network trickling its answer one byte at a time",
       [=](TFault_rig& rig, TUniConnection& c) {
         Through_proxy(rig, c);
         rig.proxy->Set_trickle(kTrickle_ms);
       },
       [](const TFault_rig&) { return QStringLiteral("SELECT REPEAT('x', 100)"); },
       kCall_s + kSlack_s, 2013, true, Pass},
      {"link cut between statements",
       [=](TFault_rig& rig, TUniConnection& c) {
         Through_proxy(rig, c);
         rig.proxy->Set_mode(cut);
         QThread::msleep(300);  // the proxy has closed the link
       },
       Select_one, kSlack_s, 2013, true, Pass},
      {"link cut in the middle of an answer", Through_proxy_then(cut, 1000), Long_answer, kSlack_s,
       2013, true, Pass},
      {"server frozen (SIGSTOP)",
       [](TFault_rig& rig, TUniConnection& c) {
         if (!rig.own_server)
           rig.own_server.emplace(TMariadb_server::Start(
               rig.own_folder.filePath(QStringLiteral("server")), QString()));
         Point_at(c, rig.own_server->Info());
         c.Database.clear();
         c.Connect();
         rig.own_server->Freeze();
       },
       Select_one, kRead_s + kSlack_s, 2013, true, [](TFault_rig& rig) { rig.own_server->Thaw(); },
       kRead_ends},
      {"row locked by another session",
       [](TFault_rig& rig, TUniConnection& c) {
         c.Connect();
         rig.Second().Run(
             QStringLiteral("START TRANSACTION; SELECT v FROM %1 WHERE id = 1 FOR UPDATE")
                 .arg(rig.table));
       },
       [](const TFault_rig& rig) {
         return QStringLiteral("UPDATE %1 SET v = v + 1 WHERE id = 1").arg(rig.table);
       },
       kLock_wait_s + kSlack_s, 1205, false, Release_locks},
      {"table locked by another session",
       [](TFault_rig& rig, TUniConnection& c) {
         c.Connect();
         rig.Second().Run(QStringLiteral("LOCK TABLES %1 WRITE").arg(rig.table));
       },
       [](const TFault_rig& rig) { return QStringLiteral("SELECT v FROM %1").arg(rig.table); },
       kLock_wait_s + kSlack_s, 1205, false, Release_locks},
      {"session killed by another session",
       [](TFault_rig& rig, TUniConnection& c) {
         const QVariant id = First_value(c, QStringLiteral("SELECT CONNECTION_ID()"));
         rig.Second().Run(QStringLiteral("KILL CONNECTION %1").arg(id.toLongLong()));
       },
       Select_one, kSlack_s, 2013, true, Release_locks},
      {"session ended by the server in the middle of a statement",
       [](TFault_rig&, TUniConnection& c) { c.Connect(); },
       [](const TFault_rig&) {
         return QStringLiteral("SELECT 1; KILL CONNECTION CONNECTION_ID(); SELECT 2");
       },
       kSlack_s, 1927, true, Nothing},
      {"statement interrupted by the server, session kept",
       [](TFault_rig&, TUniConnection& c) { c.Connect(); },
       [](const TFault_rig&) { return QStringLiteral("KILL QUERY CONNECTION_ID(); SELECT 2"); },
       kSlack_s, 1317, false, Nothing},
      // The server ends an idle session after wait_timeout; the client finds out on its next call.
      {"session idle past the server's wait_timeout",
       [](TFault_rig&, TUniConnection& c) {
         First_value(c, QStringLiteral("SET SESSION wait_timeout = 1; SELECT 1"));
         QThread::msleep(2500);
       },
       Select_one, kSlack_s, 2006, true, Nothing},
  };
}

class TConnection_fault : public TServer_test {
 protected:
  void SetUp() override {
    TServer_test::SetUp();
    if (HasFatalFailure()) return;
    rig.fixture = server;
    rig.table = QStringLiteral("velm.fault_probe_%1").arg(::getpid());
    rig.proxy = std::make_unique<TFault_proxy>(server.Port);
    TSecond_session setup(server);
    setup.Run(QStringLiteral("DROP TABLE IF EXISTS %1; CREATE TABLE %1 (id INT PRIMARY KEY, v INT) "
                             "ENGINE=InnoDB; INSERT INTO %1 VALUES (1, 0)")
                  .arg(rig.table));
  }
  void TearDown() override {
    rig.second.reset();
    if (!rig.table.isEmpty()) {
      TSecond_session cleanup(server);
      cleanup.Run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(rig.table));
    }
  }

  // The test's bounds on a connection to the fixture's server.
  void Bound(TUniConnection& c) {
    Configure(c, server);
    c.Connection_timeout = kConnect_s;
    c.Read_timeout = kRead_s;
    c.Write_timeout = kWrite_s;
    c.Lock_wait_timeout = kLock_wait_s;
    c.Call_timeout = kCall_s;
  }

  TFault_rig rig;
};

}  // namespace

TEST_F(TConnection_fault, EveryCallEndsWithinItsBoundWithAClearErrorAndTheNextCallWorks) {
  for (const TFault_case& test : Fault_cases()) {
    TUniConnection c;
    Bound(c);
    c.Read_timeout = test.bounds.read_s;
    c.Write_timeout = test.bounds.write_s;
    c.Call_timeout = test.bounds.call_s;
    try {
      test.fault(rig, c);
    } catch (const std::exception& error) {
      ADD_FAILURE() << test.name << ": the fault could not be made: " << error.what();
      continue;
    }
    ASSERT_TRUE(c.Connected()) << test.name;
    QStringList raised;
    c.On_error = [&](QObject*, const EUniError& error, bool&) {
      raised.append(error.Message());
      EXPECT_EQ(error.Error_code(), test.code) << test.name << ": " << error.what();
      EXPECT_EQ(error.Is_connection_lost(), test.lost) << test.name;
    };
    TUniQuery query;
    query.Set_connection(&c);
    query.Set_SQL(test.sql(rig));

    TMessage_box_answerer answerer;
    QElapsedTimer clock;
    clock.start();
    TVelmApplication::Run_guarded([&] { query.Execute(); });
    const double elapsed_s = static_cast<double>(clock.elapsed()) / 1000;
    std::printf("[ bound    ] %s: %.2f s of %.1f s\n", test.name, elapsed_s, test.bound_s);

    EXPECT_LE(elapsed_s, test.bound_s) << test.name;
    ASSERT_EQ(raised.size(), 1) << test.name << ": the call ended without its error; boxes: "
                                << answerer.Texts().join("|").toStdString() << " connected "
                                << c.Connected();
    ASSERT_EQ(answerer.Texts().size(), 1) << test.name;
    EXPECT_EQ(answerer.Texts().first(), raised.first()) << test.name;
    EXPECT_EQ(raised.first().startsWith(QStringLiteral("Связь с сервером базы данных потеряна")),
              test.lost)
        << test.name << ": " << raised.first().toStdString();
    EXPECT_EQ(c.Connected(), !test.lost) << test.name;
    // Only a trickle outlasts every wait: elsewhere the library's own time-out ends the call.
    const bool trickle = QString::fromLatin1(test.name).contains(QLatin1String("trickling"));
    EXPECT_EQ(raised.first().contains(QStringLiteral("не завершился за")), trickle)
        << test.name << ": " << raised.first().toStdString();

    test.repair(rig);
    c.On_error = nullptr;
    try {
      EXPECT_EQ(First_value(c, QStringLiteral("SELECT 7")), QVariant(qlonglong{7})) << test.name;
    } catch (const EUniError& error) {
      ADD_FAILURE() << test.name << ": the next call failed: " << error.what();
    }
    EXPECT_TRUE(c.Connected()) << test.name;
  }
}

// The connect bounds hold also where a peer accepts and then says nothing (each wait's bound), or
// trickles its greeting (about 100 bytes, 20 s at this rate; the whole call's bound).
TEST_F(TConnection_fault, ConnectingThroughAFaultyNetworkEndsWithinItsBound) {
  const struct {
    const char* name;
    std::function<void(TFault_proxy&)> fault;
    double bound_s;
  } cases[] = {
      {"connect through a silent network",
       [](TFault_proxy& proxy) { proxy.Set_mode(TFault_proxy::TMode::Stall); },
       kConnect_s + kSlack_s},
      {"connect through a trickling network",
       [](TFault_proxy& proxy) { proxy.Set_trickle(kTrickle_ms); }, kCall_s + kSlack_s},
  };
  for (const auto& test : cases) {
    TUniConnection c;
    Bound(c);
    c.Port = rig.proxy->Port();
    test.fault(*rig.proxy);
    QElapsedTimer clock;
    clock.start();
    if (const std::optional<EUniError> error = Connect_error(c, test.name)) {
      EXPECT_EQ(error->Error_code(), 2013u) << test.name << ": " << error->what();
      EXPECT_TRUE(error->Message().startsWith(QStringLiteral("Нет соединения с базой данных")))
          << test.name << ": " << error->what();
    }
    const double elapsed_s = static_cast<double>(clock.elapsed()) / 1000;
    std::printf("[ bound    ] %s: %.2f s of %.1f s\n", test.name, elapsed_s, test.bound_s);
    EXPECT_LE(elapsed_s, test.bound_s) << test.name;
    EXPECT_FALSE(c.Connected()) << test.name;
    rig.proxy->Set_mode(TFault_proxy::TMode::Pass);
    c.Connect();
    EXPECT_EQ(First_value(c, QStringLiteral("SELECT 8")), QVariant(qlonglong{8})) << test.name;
  }
}
