#include "e2e/web_player.h"

#include <gtest/gtest.h>

#include <thread>

#include "game/page_frame.h"
#include "platform/encoding.h"
#include "platform/files.h"

namespace jade::test {

ServedSite::ServedSite(const std::string& dsn) : port_(FreePortRange(11)) {
  if (!dsn.empty()) site_.SetKey("jade.ini", "DSN", dsn);
  site_.SetKey("jade.ini", "BaseSilver", "100000000");
  auto init = RunServerCommand(site_.Path(), {"init-db"});
  EXPECT_EQ(init.exit_status, 0) << init.err;
}

ServedSite::ServedSite(const std::string& dsn, int port, const std::string& address) : port_(port) {
  site_.SetKey("jade.ini", "DSN", dsn);
  site_.SetKey("jade.ini", "BaseSilver", "100000000");
  site_.SetKey("jade.ini", "ListenAddress", address);
}

void ServedSite::Start(const std::vector<std::string>& more) {
  server_ = std::make_unique<ServerProcess>(site_.Path(), port_, more);
  ASSERT_TRUE(server_->WaitForOutput(WireToUtf8(" 系统初始化成功。"))) << server_->Output();
}

WebPlayer::WebPlayer(const ServedSite& site, std::string name) : site_(site), name_(std::move(name)) {}

void WebPlayer::Via(std::string source, std::string forwarded_for, std::string proto) {
  source_ = std::move(source);
  forwarded_for_ = std::move(forwarded_for);
  proto_ = std::move(proto);
}

std::string WebPlayer::RequestHeaders() const {
  if (forwarded_for_.empty()) return CookieHeader();
  return CookieHeader() + "X-Forwarded-For: " + forwarded_for_ + "\r\nX-Forwarded-Proto: " + proto_ + "\r\n";
}

std::string WebPlayer::DestinationOf(int port) const {
  auto route = routes_.find(port);
  return route == routes_.end() ? "127.0.0.1" : route->second;
}

std::string WebPlayer::CookieHeader() const {
  std::string header;
  for (const auto& [name, value] : cookies_) header += (header.empty() ? "" : "; ") + name + "=" + value;
  return header.empty() ? "" : "Cookie: " + header + "\r\n";
}

void WebPlayer::TakeCookies(const HttpAnswer& answer) {
  size_t c = 0;
  while ((c = answer.head.find("\r\nSet-Cookie: ", c)) != std::string::npos) {
    c += 14;
    size_t eq = answer.head.find('=', c), end = answer.head.find_first_of(";\r", c);
    cookies_[answer.head.substr(c, eq - c)] = answer.head.substr(eq + 1, end - eq - 1);
  }
}

std::optional<HttpAnswer> WebPlayer::Get(int port, const std::string& path) {
  HttpClient client(port, source_, DestinationOf(port));
  auto answer = client.Get(path, RequestHeaders());
  if (answer) TakeCookies(*answer);
  last_body_ = answer ? answer->body : "";
  return answer;
}

std::optional<HttpAnswer> WebPlayer::Post(int port, const std::string& path, const std::string& body) {
  HttpClient client(port, source_, DestinationOf(port));
  auto answer = client.Post(path, body, RequestHeaders());
  if (answer) TakeCookies(*answer);
  last_body_ = answer ? answer->body : "";
  return answer;
}

bool WebPlayer::Join() {
  const std::string marker = "你的登录ID号为：";
  auto registered = Post(site_.GamePort(), "/Register.xsl",
                         "Name=" + UrlComponent(name_) + "&Pwd=secret&Protect=cat&Sex=" + UrlComponent("男"));
  size_t at = registered ? registered->body.find(marker) : std::string::npos;
  if (at == std::string::npos) return false;
  id_ = std::stoi(registered->body.substr(at + marker.size()));
  auto login = Post(site_.GamePort(), "/Login.xsl",
                    "ID=" + std::to_string(id_) + "&Name=" + UrlComponent(name_) + "&Pwd=secret&Style=1");
  return login && login->body.find("main1.htm") != std::string::npos;
}

std::optional<std::string> WebPlayer::Deposit(int amount) {
  auto answer = Post(site_.GamePort(), "/Save.xsl", "Num=" + std::to_string(amount));
  if (!answer) return std::nullopt;
  return answer->body;
}

std::optional<std::string> WebPlayer::State() {
  auto answer = Get(site_.GamePort(), "/State.xsl");
  if (!answer) return std::nullopt;
  return answer->body;
}

bool WebPlayer::EnterRoom(int k, const std::string& entry) {
  auto entered = Get(site_.RoomPort(k), entry);
  if (!entered || entered->body.find("chat1.htm") == std::string::npos) return false;
  room_port_ = site_.RoomPort(k);
  stream_ = std::make_unique<HttpClient>(room_port_, source_, DestinationOf(room_port_));
  stream_->SendRaw("GET /Connect.xsl HTTP/1.1\r\nHost: localhost\r\n" + RequestHeaders() + "\r\n");
  stream_start_ = stream_->ReadFor(std::chrono::milliseconds(300));
  return !stream_start_.empty();
}

std::optional<HttpAnswer> WebPlayer::Say(const std::string& text) {
  return Post(room_port_, "/Say.xsl", "l=S&w=&c=blue&f=&t=&s=" + UrlComponent(text) + "&i=");
}

bool Eventually(const std::function<bool()>& f, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

bool Shows(const std::optional<std::string>& page, const std::string& text) {
  return page && page->find(text) != std::string::npos;
}

}  // namespace jade::test
