#pragma once
// JSON fragments that many record tests build their inputs from.

#define NORVEX_JSON_RANGE R"({"start":{"line":0,"character":0},"end":{"line":0,"character":1}})"
#define NORVEX_JSON_DOCUMENT R"("textDocument":{"uri":"file:///a"})"
#define NORVEX_JSON_POSITION R"("position":{"line":1,"character":2})"
