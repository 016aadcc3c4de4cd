// Speed of the framing: decoding frames of about 1 KiB and 1 MiB (the body's bytes per second), fed
// whole or in the 64 KiB pieces that a pipe read gives, and framing the same messages.
#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <string>
#include <string_view>

#include "jsonrpc/lsp.hpp"

namespace {

// A response with text edits, as a formatting request answers, grown to at least `bytes` of JSON.
boost::json::value response(std::size_t bytes) {
  boost::json::array edits;
  std::size_t size = 0;
  for (std::uint64_t line = 0; size < bytes; ++line) {
    boost::json::object edit;
    edit["range"] = {{"start", {{"line", line}, {"character", 4}}},
                     {"end", {{"line", line}, {"character", 12}}}};
    edit["newText"] = "part def Vehicle { attribute mass : Real; } // \u00e9t\u00e9";
    size += boost::json::serialize(edit).size() + 1;
    edits.push_back(std::move(edit));
  }
  return boost::json::object{{"jsonrpc", "2.0"}, {"id", 7}, {"result", std::move(edits)}};
}

void DecodeFrame(benchmark::State& state) {
  const std::string frame(
      norvex::jsonrpc::encode_message(response(static_cast<std::size_t>(state.range(0)))));
  const std::size_t chunk = state.range(1) == 0 ? frame.size() : static_cast<std::size_t>(state.range(1));
  norvex::jsonrpc::MessageDecoder decoder;
  for (auto _ : state) {
    bool decoded = false;
    for (std::size_t at = 0; at < frame.size(); at += chunk) {
      auto result = decoder.decode(std::string_view(frame).substr(at, chunk));
      if (!result) state.SkipWithError("decoding failed");
      decoded = decoded || (result && *result);
      benchmark::DoNotOptimize(result);
    }
    if (!decoded) state.SkipWithError("no message");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(frame.size()) * state.iterations());
}

void EncodeMessage(benchmark::State& state) {
  const boost::json::value message = response(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto frame = norvex::jsonrpc::encode_message(message);
    bytes = frame.size();
    benchmark::DoNotOptimize(frame);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

// The JSON serializer alone on the same messages: the floor under EncodeMessage.
void SerializeMessage(benchmark::State& state) {
  const boost::json::value message = response(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = boost::json::serialize(message);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

// The JSON parser alone on the same bodies, with the decoder's options: the floor under DecodeFrame.
void ParseBody(benchmark::State& state) {
  const std::string body = boost::json::serialize(response(static_cast<std::size_t>(state.range(0))));
  boost::json::parse_options options;
  options.max_depth = 32;
  options.allow_invalid_utf8 = true;
  for (auto _ : state) {
    boost::system::error_code failure;
    auto value = boost::json::parse(body, failure, {}, options);
    if (failure) state.SkipWithError("parsing failed");
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(body.size()) * state.iterations());
}

// The body's UTF-8 check alone, which runs before every parse.
void ValidateUtf8(benchmark::State& state) {
  const std::string body = boost::json::serialize(response(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    benchmark::DoNotOptimize(norvex::jsonrpc::is_valid_utf8(body.data(), body.data() + body.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(body.size()) * state.iterations());
}

}  // namespace

BENCHMARK(DecodeFrame)
    ->ArgNames({"bytes", "chunk"})
    ->Args({1 << 10, 0})
    ->Args({1 << 20, 0})
    ->Args({1 << 20, 1 << 16});
BENCHMARK(EncodeMessage)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(SerializeMessage)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(ParseBody)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(ValidateUtf8)->Arg(1 << 20);
