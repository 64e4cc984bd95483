#include "FakeUpdateService.h"
#include "ServiceRequests.h"
#include "TestSupport.h"
#include "UpdateTestSupport.h"
#include "WorkerThreads.h"

#include <gtest/gtest.h>

#include <future>

namespace
{
class ProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_proxy.IsRunning()) << "tinyproxy is installed by scripts/install-deps";
        ASSERT_TRUE(m_service.Start());
        m_service.AddAccount("ivanov", "secret");
        m_settings = FastSettings("127.0.0.1", m_service.GetPort());
    }
    void TearDown() override
    {
        EXPECT_TRUE(CWorkerThreads::WaitAll(30s));
        m_service.Stop();
    }

    // Runs a salt request; true when it succeeded.
    bool AskSalt(const CRequestSettings& settings)
    {
        auto pDone = std::make_shared<std::promise<bool>>();
        auto result = pDone->get_future();
        CRequestHandlers handlers;
        handlers.m_success = [pDone] { pDone->set_value(true); };
        handlers.m_error = [pDone] { pDone->set_value(false); };
        auto pSalt = CHttpReqSalt::DoRequest(handlers, settings, "ivanov", false);
        if (result.wait_for(20s) != std::future_status::ready)
            return false;
        return result.get() && pSalt->GetSalt() == CFakeUpdateService::SaltFor("ivanov");
    }

    CTinyProxy m_proxy{"kalimor", "pr0xy-pass"};
    CFakeUpdateService m_service;
    CRequestSettings m_settings;
};
} // namespace

TEST_F(ProxyTest, ANamedProxyWithCredentialsCarriesTheRequests)
{
    CRequestSettings settings = m_settings;
    settings.m_http.m_nProxyType = PROXY_NAMED;
    settings.m_http.m_strProxyHost = "127.0.0.1";
    settings.m_http.m_nProxyPort = m_proxy.GetPort();
    settings.m_http.m_strProxyLogin = "kalimor";
    settings.m_http.m_strProxyPassword = "pr0xy-pass";
    // A no_proxy list naming the loopback does not bypass a named proxy.
    CScopedEnv noProxy("no_proxy", "127.0.0.1,localhost");
    ASSERT_TRUE(AskSalt(settings));
    const auto requests = m_service.GetRequests("/distributor/salt");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].m_strVia.find("tinyproxy"), std::string::npos)
        << "came through the proxy";
    EXPECT_EQ(requests[0].m_strBody, "1\nivanov");

    CLogCapture log(1);
    settings.m_http.m_strProxyPassword = "wrong";
    EXPECT_FALSE(AskSalt(settings));
    // tinyproxy answers 401 to wrong credentials and 407 to none.
    EXPECT_TRUE(log.Contains("Http get error: 401") || log.Contains("Http get error: 407"))
        << log.Text();
    settings.m_http.m_strProxyLogin.clear();
    EXPECT_FALSE(AskSalt(settings)) << "no credentials: refused by the proxy";
    EXPECT_EQ(m_service.GetRequests("/distributor/salt").size(), 1u);
}

TEST_F(ProxyTest, SystemModeTakesTheProxyFromTheEnvironmentAndDirectModeIgnoresIt)
{
    CScopedEnv noProxy("no_proxy", "");
    CScopedEnv proxy("http_proxy",
                     "http://kalimor:pr0xy-pass@127.0.0.1:" + std::to_string(m_proxy.GetPort()));
    CRequestSettings settings = m_settings;
    settings.m_http.m_nProxyType = PROXY_SYSTEM;
    ASSERT_TRUE(AskSalt(settings));
    EXPECT_NE(m_service.GetRequests("/distributor/salt").back().m_strVia.find("tinyproxy"),
              std::string::npos);

    settings.m_http.m_nProxyType = 7; // an unknown mode is the system's settings
    ASSERT_TRUE(AskSalt(settings));
    EXPECT_NE(m_service.GetRequests("/distributor/salt").back().m_strVia.find("tinyproxy"),
              std::string::npos);

    settings.m_http.m_nProxyType = PROXY_DIRECT;
    ASSERT_TRUE(AskSalt(settings));
    EXPECT_EQ(m_service.GetRequests("/distributor/salt").back().m_strVia, "");
}
