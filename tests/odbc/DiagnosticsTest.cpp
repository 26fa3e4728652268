// The return-code check, the records of BuildErrorList and navigation over them.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include <quorvel/framework/Exception.h>
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/THenv.h>
#include <quorvel/odbc/TODBCError.h>

using namespace quorvel;

// The same TODBCError is checked twice per code, with InfoAsError off and then on. In the table
// only SQL_SUCCESS_WITH_INFO gives a different answer between the two, so the flag affects that
// code alone.
TEST(TODBCError, SuccessTest) {
  TODBCError error;
  struct Case {
    SQLRETURN rc;
    bool plain, infoAsError;
  };
  const Case cases[] = {
      {SQL_SUCCESS, true, true},        {SQL_SUCCESS_WITH_INFO, true, false},
      {SQL_NO_DATA, false, false},      {SQL_ERROR, false, false},
      {SQL_INVALID_HANDLE, false, false}, {SQL_NEED_DATA, false, false},
      {SQL_STILL_EXECUTING, false, false},
  };
  for (const Case& c : cases) {
    // Reset before each case so the true setting left by the previous case does not carry over.
    error.SetInfoAsError(false);
    EXPECT_EQ(error.Success(c.rc), c.plain) << c.rc;
    error.SetInfoAsError(true);
    EXPECT_EQ(error.Success(c.rc), c.infoAsError) << c.rc;
  }
}

// CheckRetCode turns a failing code into an EODBC holding exactly one invented record, with an
// empty SQLSTATE and native error 0. Codes without a text of their own get "ODBC Return Code "
// plus their number, as -7 shows.
TEST(TODBCError, ReturnCodesWithoutRecordsGetMadeUpOnes) {
  // Environment() is shared by every test in the process, so tests that change its settings put
  // them back before they end.
  THenv& env = Environment();
  struct Case {
    SQLRETURN rc;
    const char* text;
  };
  const Case cases[] = {
      {SQL_NO_DATA, "No Data Found"},
      {SQL_INVALID_HANDLE, "Invalid ODBC Handle"},
      {SQL_NEED_DATA, "ODBC Return Code 99"},
      {SQL_STILL_EXECUTING, "ODBC Return Code 2"},
      {-7, "ODBC Return Code -7"},
      // A failure whose handle holds no record: the first SQLGetDiagRec gives SQL_NO_DATA.
      {SQL_ERROR, "Unable to Retrieve ODBC Error"},
  };
  for (const Case& c : cases) {
    try {
      env.CheckRetCode(c.rc);
      ADD_FAILURE() << "no EODBC for " << c.rc;
    } catch (const EODBC& e) {
      EXPECT_EQ(e.Source(), &env);
      EXPECT_EQ(e.RetCode(), c.rc);
      ASSERT_EQ(e.Count(), 1) << c.rc;
      EXPECT_EQ(e.Message(), c.text);
      EXPECT_EQ(e.ErrorMsg(), c.text);
      EXPECT_EQ(e.SqlState(), "");
      EXPECT_EQ(e.NativeError(), 0);
      EXPECT_EQ(std::string(e.what()), c.text);
    }
    // The environment remembers the code even though the check threw, and its error object still
    // points at the environment's own handle.
    EXPECT_EQ(env.LastRetCode(), c.rc);
    EXPECT_EQ(env.Error().HandleType(), SQL_HANDLE_ENV);
    EXPECT_EQ(env.Error().Handle(), env.Handle());
  }
}

TEST(TODBCError, InfoPassesTheCheck) {
  THenv& env = Environment();
  EXPECT_NO_THROW(env.CheckRetCode(SQL_SUCCESS_WITH_INFO));
  EXPECT_NO_THROW(env.CheckRetCode(SQL_SUCCESS));
}

// Real records are read once the diagnostic handle is pointed at the failed connection. The last
// record must not be the invented "Unable to Retrieve" text, so a real failure's list holds only
// what the driver manager reported.
TEST(TODBCError, RecordsOfARealFailureAreRead) {
  THenv& env = Environment();
  SQLHDBC dbc = SQL_NULL_HDBC;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env.Handle(), &dbc)));
  // An unknown data source: the driver manager says IM002.
  SQLRETURN rc = SQLConnect(dbc, (SQLCHAR*)"no_such_dsn_here", SQL_NTS, nullptr, 0, nullptr, 0);
  ASSERT_EQ(rc, SQL_ERROR);
  env.Error().SetDiagHandle(SQL_HANDLE_DBC, dbc);
  std::vector<TErrorRec> records = env.Error().BuildErrorList(rc);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].SqlState, "IM002");
  EXPECT_NE(records[0].ErrorMsg.find("Data source name not found"), std::string::npos)
      << records[0].ErrorMsg;
  EXPECT_EQ(records.back().ErrorMsg.find("Unable to Retrieve"), std::string::npos);
  // Freed only after BuildErrorList, because the records are read from this handle.
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

TEST(TODBCError, SuppressedErrorsRaiseNothing) {
  THenv& env = Environment();
  env.SetSuppressErrors(true);
  EXPECT_NO_THROW(env.CheckRetCode(SQL_ERROR));
  // Switched back off because the environment is shared with the later tests.
  env.SetSuppressErrors(false);
  EXPECT_THROW(env.CheckRetCode(SQL_ERROR), EODBC);
}

// OnError is asked on every failure: false swallows the error, true lets the EODBC propagate. It
// is cleared at the end so later tests on the shared environment throw normally.
TEST(TODBCError, OnErrorDecides) {
  THenv& env = Environment();
  int asked = 0;
  bool answer = false;
  env.Error().OnError = [&](THbase* sender, EODBC& e) {
    ++asked;
    EXPECT_EQ(sender, &env);
    EXPECT_EQ(e.Message(), "No Data Found");
    return answer;
  };
  EXPECT_NO_THROW(env.CheckRetCode(SQL_NO_DATA));
  answer = true;
  EXPECT_THROW(env.CheckRetCode(SQL_NO_DATA), EODBC);
  EXPECT_EQ(asked, 2);
  env.Error().OnError = nullptr;
}

// The record cursor starts at 0 and moves between -1 and Count without going further; reading
// outside 0 to Count-1 throws EListError. From 3, PriorError lands on "third"; from -1, NextError
// lands on "first".
TEST(EODBC, NavigationOverThreeRecords) {
  EODBC e(nullptr, SQL_ERROR,
          {{"01000", 1, "first"}, {"42000", 2, "second"}, {"HY000", 3, "third"}});
  EXPECT_EQ(e.Message(), "first");
  EXPECT_EQ(e.ErrorIndex(), 0);
  EXPECT_TRUE(e.NextError());
  EXPECT_EQ(e.ErrorMsg(), "second");
  EXPECT_EQ(e.NativeError(), 2);
  EXPECT_TRUE(e.NextError());
  EXPECT_EQ(e.SqlState(), "HY000");
  EXPECT_FALSE(e.NextError());  // past the last: index = Count
  EXPECT_EQ(e.ErrorIndex(), 3);
  EXPECT_THROW(e.ErrorMsg(), EListError);
  EXPECT_FALSE(e.NextError());
  EXPECT_EQ(e.ErrorIndex(), 3);
  EXPECT_TRUE(e.PriorError());
  EXPECT_EQ(e.ErrorMsg(), "third");
  e.FirstError();
  EXPECT_FALSE(e.PriorError());  // before the first: index -1
  EXPECT_EQ(e.ErrorIndex(), -1);
  EXPECT_THROW(e.SqlState(), EListError);
  EXPECT_FALSE(e.PriorError());
  EXPECT_EQ(e.ErrorIndex(), -1);
  EXPECT_TRUE(e.NextError());
  EXPECT_EQ(e.ErrorMsg(), "first");
  // The first record and the range of all of them do not move with the record cursor.
  e.PriorError();
  EXPECT_EQ(e.First().SqlState, "01000");
  EXPECT_EQ(e.First().NativeError, 1);
  EXPECT_EQ(e.First().ErrorMsg, "first");
  std::string states;
  for (const TErrorRec& r : e.Errors()) states += r.SqlState + " ";
  EXPECT_EQ(states, "01000 42000 HY000 ");
  EXPECT_EQ(e.ErrorIndex(), -1);
}

// An EODBC is caught as EDatabaseError and is also an EQuorvel; an empty record list still gets
// the invented record, so Message() is never empty.
TEST(EODBC, IsAQuorvelAndADatabaseError) {
  try {
    throw EODBC(nullptr, SQL_ERROR, {});
  } catch (const EDatabaseError& e) {
    EXPECT_NE(dynamic_cast<const EQuorvel*>(&e), nullptr);
    EXPECT_EQ(e.Message(), "Unable to Retrieve ODBC Error");  // never without a record
  }
}
