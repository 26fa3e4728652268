#pragma once
// The connection component: one ODBC connection handle, reached by data source name or by
// driver and attributes, with events around opening and closing.
#include <sqltypes.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <quorvel/framework/TStrings.h>
#include <quorvel/odbc/TChildren.h>
#include <quorvel/odbc/TConnectionPooling.h>
#include <quorvel/odbc/TDriverRec.h>
#include <quorvel/odbc/THbase.h>

namespace quorvel {

class THdbc : public THbase {
 public:
  // No ODBC call is made here. Siblings that look for a connection hear of it.
  explicit THdbc(TComponent* owner = nullptr);
  // A connection to be reached by this connection string (SetConnectionString):
  //   quorvel::THdbc db("DRIVER={PostgreSQL Unicode};SERVER=db;UID=me;PWD={se;cr=et}");
  explicit THdbc(std::string_view connectionString, TComponent* owner = nullptr);
  ~THdbc() override;

  // Registers with the environment and allocates the handle (once); applies the cursor
  // library. A failed allocation leaves the connection unregistered.
  bool Init() override;
  // Terminates the statements, disconnects, frees the handle. True when no handle remains.
  bool Terminate() override;

  // Opening and closing. Connect on an open connection and Disconnect on a closed one do
  // nothing and fire no event.
  void Connect();
  void Disconnect();

  // --- Published properties ---
  bool Connected() const { return connected_; }
  void SetConnected(bool value);
  const std::string& Driver() const { return driver_; }
  void SetDriver(std::string value);
  const std::string& DataSource() const { return dataSource_; }
  void SetDataSource(std::string value);
  const std::string& UserName() const { return userName_; }
  void SetUserName(std::string value);
  const std::string& Password() const { return password_; }
  void SetPassword(std::string value);
  // Further attributes, one "KEYWORD=value" per line.
  TStrings& Attributes() { return *attributes_; }
  const TStrings& Attributes() const { return *attributes_; }
  void SetAttributes(const TStrings& value);
  // Replaces DataSource, UserName, Password, Driver and Attributes by the attributes of a
  // connection string (ParseConnectString, braced values allowed): DSN, UID, PWD and DRIVER
  // (any case) set their properties, every other keyword becomes an attribute line.
  // BuildConnectString writes the same values back. A malformed string raises EQuorvel and
  // changes nothing.
  void SetConnectionString(std::string_view text);
  SQLUINTEGER IsolationLevel() const { return isolationLevel_; }
  void SetIsolationLevel(SQLUINTEGER value);
  // Seconds a connection attempt may take (SQL_ATTR_LOGIN_TIMEOUT), applied by each Connect;
  // 0 leaves the driver's default.
  SQLUINTEGER LoginTimeout() const { return loginTimeout_; }
  void SetLoginTimeout(SQLUINTEGER value);
  SQLUSMALLINT InfoPrompt() const { return infoPrompt_; }
  void SetInfoPrompt(SQLUSMALLINT value);
  SQLUINTEGER CursorLib() const { return cursorLib_; }
  void SetCursorLib(SQLUINTEGER value);
  TConnectionPooling ConnectionPooling() const;
  void SetConnectionPooling(TConnectionPooling value);
  std::string Version() const { return "5.05"; }
  void SetVersion(std::string_view) {}

  TNotifyEvent BeforeConnect;
  TNotifyEvent AfterConnect;
  TNotifyEvent BeforeDisconnect;
  TNotifyEvent AfterDisconnect;

  // --- Run-time state ---
  // The connection handle; runs Init first, so it is allocated on demand.
  SQLHDBC Handle();
  // The handle as it is (null until Init).
  SQLHDBC RawHandle() const { return handle_; }
  bool Initialized() const { return initialized_; }
  // The statements whose handle is allocated.
  TChildren& Children() { return *children_; }
  bool StreamedConnected() const { return streamedConnected_; }
  // Connects first, then tells whether the driver lacks SQLDescribeParam.
  bool NoDescribeParam();

  // --- Driver information (failures give empty text, 0 or false) ---
  std::string GetInfoString(SQLUSMALLINT infoType);
  SQLUINTEGER GetInfoInteger(SQLUSMALLINT infoType);
  // Raises EQuorvel for SQL_API_ALL_FUNCTIONS and SQL_API_ODBC3_ALL_FUNCTIONS.
  bool FunctionSupported(SQLUSMALLINT functionId);
  // DBMS name ";" driver file name of the open connection.
  std::string DriverKey();
  // Case-insensitive lookup in the driver table; null when no row has this key.
  TDriverRec* FindDriverRec(std::string_view key) const;
  // Whether DriverKey equals one of `keys`, case-insensitively.
  bool IsDriver(std::initializer_list<std::string_view> keys);
  bool IsDriver(const std::vector<std::string>& keys);
  const std::vector<std::unique_ptr<TDriverRec>>& DriverRecs() const { return driverRecs_; }

  // --- Transactions ---
  // With auto-commit on (the ODBC default) every statement commits by itself. Off, the
  // statements' work stays open until Commit or Rollback; switching it back on commits that
  // work. Set on a closed connection, it is applied at connect. Disconnect rolls back work
  // that was not committed.
  bool AutoCommit() const { return autoCommit_; }
  void SetAutoCommit(bool value);
  // Commit or roll back the open work (SQLEndTran); the driver may close open cursors. Both
  // raise EQuorvel on a closed connection.
  void Commit();
  void Rollback();
  // Whether a TTransaction is open on the connection.
  bool InTransaction() const { return inTransaction_; }

  // Runs one statement on a statement of its own (connecting first) and returns its row
  // count: the rows an INSERT, UPDATE or DELETE affected, -1 where the driver has none.
  SQLLEN Execute(const std::string& sql);

  // The input string of SQLDriverConnect: DSN=, UID=, PWD=, DRIVER= pieces for the non-empty
  // properties, then every attribute line, each followed by ";". Values that hold ";", "{",
  // "}", "=" or end in blanks are enclosed in braces (ConnectStringValue).
  std::string BuildConnectString() const;
  // Whether Connect uses SQLDriverConnect: a driver, attribute lines or a prompt mode is
  // set; otherwise SQLConnect with the data source name.
  bool UsesDriverConnect() const;

  // --- Stored configuration ---
  // Applies stored "Property=value" lines while loading (Connected and ConnectionPooling
  // are kept until Loaded / the next Init). Unknown or invalid entries raise EQuorvel,
  // except those about ConnectionPooling, OnConnect or OnDisconnect, which are skipped.
  // Attributes are stored as "Attributes=KEY=value" lines, one per attribute.
  void ReadState(const TStrings& stored);
  // Connects when stored as connected; an EODBC is shown in the error dialog under
  // "Cannot connect <Name> to database." and the connection stays closed.
  void Loaded() override;

  bool DiagHandle(SQLSMALLINT& handleType, SQLHANDLE& handle) const override;

 protected:
  virtual void DoBeforeConnect();
  virtual void DoAfterConnect();
  virtual void DoBeforeDisconnect();
  virtual void DoAfterDisconnect();

 private:
  void ReadProperty(const std::string& name, const std::string& value);
  void BuildDriverTable();
  void EndTransaction(SQLSMALLINT completionType);

  bool connected_ = false;
  std::string driver_;
  std::string dataSource_;
  std::string userName_;
  std::string password_;
  std::unique_ptr<TStrings> attributes_;
  SQLUINTEGER isolationLevel_ = 2;
  SQLUSMALLINT infoPrompt_ = 0;
  SQLUINTEGER loginTimeout_ = 0;
  bool loginTimeoutApplied_ = false;
  SQLUINTEGER cursorLib_ = 2;
  bool autoCommit_ = true;
  friend class TTransaction;
  bool inTransaction_ = false;

  SQLHDBC handle_ = nullptr;
  bool initialized_ = false;
  std::unique_ptr<TChildren> children_;
  bool poolingPending_ = false;
  TConnectionPooling pendingPooling_ = cpDefault;
  bool streamedConnected_ = false;
  bool noDescribeParam_ = false;
  std::vector<std::unique_ptr<TDriverRec>> driverRecs_;
};

}  // namespace quorvel
