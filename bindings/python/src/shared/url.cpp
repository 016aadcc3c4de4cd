// `Url`, its support types (`Scheme`, `HostType`, `IPv4Address`, `IPv6Address`, `EncodingOpts`)
// and the file-path functions `make_file_url` and `decode_path`: a thin layer over Boost.URL.
#include <fmt/format.h>
#include <nanobind/nanobind.h>
#include <nanobind/stl/array.h>
#include <nanobind/stl/filesystem.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>

#include <boost/url/detail/except.hpp>
#include <boost/url/encoding_opts.hpp>
#include <boost/url/host_type.hpp>
#include <boost/url/ipv4_address.hpp>
#include <boost/url/ipv6_address.hpp>
#include <boost/url/pct_string_view.hpp>
#include <boost/url/scheme.hpp>
#include <boost/url/url.hpp>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "binders.hpp"
#include "fs/paths.hpp"
#include "shared/operators.hpp"

namespace norvex::py {

namespace urls = boost::urls;

namespace {

nb::str to_str(urls::string_view text) { return nb::str(text.data(), text.size()); }

// Encoded-text arguments must be valid percent-encoding before Boost.URL sees them.
urls::pct_string_view encoded(std::string_view text) {
  auto checked = urls::make_pct_string_view(urls::string_view(text.data(), text.size()));
  if (!checked) {
    throw nb::value_error(
        fmt::format("Invalid percent-encoded text '{}': {}", text, checked.error().message()).c_str());
  }
  return *checked;
}

// The read-only interface, whose query views `url` hides behind its modifying ones.
const urls::url_view_base& as_view(const urls::url& url) { return url; }

urls::string_view plain(std::string_view text) { return {text.data(), text.size()}; }

// The zone of an IPv6 host, written "%25<zone>" inside the brackets; this Boost.URL has no accessor.
std::string_view encoded_zone(const urls::url& url) {
  if (url.host_type() != urls::host_type::ipv6) return {};
  const urls::pct_string_view address = url.encoded_host_address();
  const std::string_view text(address.data(), address.size());
  const auto mark = text.find("%25");
  return mark == std::string_view::npos ? std::string_view() : text.substr(mark + 3);
}

// The port as a number, 0 when there is none or when it does not fit 16 bits (this Boost.URL wraps
// such values around).
std::uint16_t port_number(const urls::url& url) {
  if (!url.has_port()) return 0;
  std::uint32_t value = 0;
  for (const char digit : url.port()) {
    value = value * 10 + static_cast<std::uint32_t>(digit - '0');
    if (value > 0xffff) return 0;
  }
  return static_cast<std::uint16_t>(value);
}

nb::list params_list(const urls::params_view& params) {
  nb::list items;
  for (const urls::param& param : params) {
    items.append(nb::make_tuple(
        nb::str(param.key.data(), param.key.size()),
        param.has_value ? nb::object(nb::str(param.value.data(), param.value.size())) : nb::none()));
  }
  return items;
}

nb::list encoded_params_list(const urls::params_encoded_view& params) {
  nb::list items;
  for (const urls::param_pct_view param : params) {
    items.append(
        nb::make_tuple(to_str(param.key), param.has_value ? nb::object(to_str(param.value)) : nb::none()));
  }
  return items;
}

void bind_url_support_types(nb::module_& core) {
  nb::enum_<urls::scheme>(core, "Scheme", "A known URL scheme.")
      .value("none", urls::scheme::none, "Indicates that no scheme is present")
      .value("Unknown", urls::scheme::unknown, "Indicates the scheme is not a well-known scheme")
      .value("Ftp", urls::scheme::ftp, R"doc(
      File Transfer Protocol (FTP)

      FTP is a standard communication protocol used for the transfer of computer files from a
      server to a client on a computer network.
      )doc")
      .value("File", urls::scheme::file, R"doc(
      File URI Scheme

      The File URI Scheme is typically used to retrieve files from within one's own computer.
      )doc")
      .value("Http", urls::scheme::http, R"doc(
      The Hypertext Transfer Protocol URI Scheme

      URLs of this type indicate a resource which is interacted with using the Hypertext Transfer
      Protocol (HTTP).
      )doc")
      .value("Https", urls::scheme::https, R"doc(
      The Secure Hypertext Transfer Protocol URI Scheme

      URLs of this type indicate a resource which is interacted with using the Secure Hypertext
      Transfer Protocol (HTTPS).
      )doc")
      .value("Ws", urls::scheme::ws, R"doc(
      The WebSocket URI Scheme

      URLs of this type indicate a resource which is interacted with using the WebSocket protocol.
      )doc")
      .value("Wss", urls::scheme::wss, R"doc(
      The Secure WebSocket URI Scheme

      URLs of this type indicate a resource which is interacted with using the Secure WebSocket
      protocol.
      )doc");

  nb::enum_<urls::host_type>(core, "HostType", "The type of host in a URL.")
      .value("none", urls::host_type::none, "No host is specified.")
      .value("Name", urls::host_type::name, "A host is specified by reg-name.")
      .value("IPv4", urls::host_type::ipv4, "A host is specified by ipv4_address.")
      .value("IPv6", urls::host_type::ipv6, "A host is specified by ipv6_address.")
      .value("IPvFuture", urls::host_type::ipvfuture, "A host is specified by IPvFuture.");

  using urls::ipv4_address;
  nb::class_<ipv4_address>(core, "IPv4Address", "An IP version 4 style address.")
      .def(nb::init<>())
      .def(nb::init<std::uint32_t>())
      .def(nb::init<const ipv4_address::bytes_type&>())
      .def("to_bytes", &ipv4_address::to_bytes, "Returns the address as bytes, in network byte order.")
      .def("to_uint", &ipv4_address::to_uint, "Returns the address as an unsigned integer.")
      .def("__int__", &ipv4_address::to_uint, "Returns the address as an unsigned integer.")
      .def(
          "__deepcopy__", [](const ipv4_address& self, nb::handle) { return self; }, nb::arg("memo").none())
      .def("__copy__", [](const ipv4_address& self) { return self; })
      .def("__str__", [](const ipv4_address& self) { return std::string(self.to_string()); })
      .def("__repr__", [](const ipv4_address& self) { return std::string(self.to_string()); })
      .def_prop_ro("is_loopback", &ipv4_address::is_loopback,
                   "Returns true if the address is a loopback address")
      .def_prop_ro("is_unspecified", &ipv4_address::is_unspecified,
                   "Returns true if the address is unspecified")
      .def_prop_ro("is_multicast", &ipv4_address::is_multicast,
                   "Returns true if the address is a multicast address")
      .def_static("any", &ipv4_address::any, "Returns an address object that represents any address")
      .def_static("loopback", &ipv4_address::loopback,
                  "Returns an address object that represents the loopback address")
      .def_static("broadcast", &ipv4_address::broadcast,
                  "Returns an address object that represents the broadcast address");

  using urls::ipv6_address;
  nb::class_<ipv6_address>(core, "IPv6Address", "An IP version 6 style address.")
      .def(nb::init<>())
      .def(nb::init<const ipv6_address::bytes_type&>())
      .def("__init__",
           [](ipv6_address* self, std::string_view text) { new (self) ipv6_address(plain(text)); })
      .def("to_bytes", &ipv6_address::to_bytes, "Returns the address as bytes, in network byte order")
      .def(
          "__deepcopy__", [](const ipv6_address& self, nb::handle) { return self; }, nb::arg("memo").none())
      .def("__copy__", [](const ipv6_address& self) { return self; })
      .def("__str__", [](const ipv6_address& self) { return std::string(self.to_string()); })
      .def("__repr__", [](const ipv6_address& self) { return std::string(self.to_string()); })
      .def_prop_ro("is_loopback", &ipv6_address::is_loopback,
                   "Returns true if the address is a loopback address")
      .def_prop_ro("is_unspecified", &ipv6_address::is_unspecified,
                   "Returns true if the address is unspecified")
      .def_prop_ro("is_v4_mapped", &ipv6_address::is_v4_mapped,
                   "Returns true if the address is a mapped IPv4 address")
      .def_static("loopback", &ipv6_address::loopback,
                  "Returns an address object that represents the loopback address");

  using urls::encoding_opts;
  nb::class_<encoding_opts>(core, "EncodingOpts", R"doc(
    Percent-encoding options

    These options customise the behaviour of algorithms that use percent escapes, such as
    encoding and decoding.
    )doc")
      .def(nb::init<bool, bool, bool>(), nb::arg("space_as_plus") = false, nb::arg("lower_case") = false,
           nb::arg("disallow_null") = false)
      .def_rw("space_as_plus", &encoding_opts::space_as_plus, R"doc(
    True if spaces encode to and from plus signs

    With this option, "+" stands for " " both when encoding and when decoding. Although not
    prescribed by RFC 3986, it is common in the query of URLs of well-known schemes such as HTTP.
    )doc")
      .def_rw("lower_case", &encoding_opts::lower_case, R"doc(
    True if hexadecimal digits are emitted as lower case

    Percent escapes use the upper-case digits A to F unless this is true.
    )doc")
      .def_rw("disallow_null", &encoding_opts::disallow_null, R"doc(
    True if nulls are not allowed

    Normally all byte values 0 to 255 are allowed, with the reserved ones escaped on encoding.
    When this is true, decoding a null is an error.
    )doc");
}

// Boost.URL 1.81 takes capacities up to the largest size_t and leaves the allocation to fail, which ends the
// process under the runtime's allocator; later versions keep positions in 32 bits and refuse larger sizes
// with a length error. The same refusal here, before anything is allocated.
void reserve(urls::url& self, std::uint64_t n) {
  constexpr std::uint64_t max_size = std::numeric_limits<std::uint32_t>::max() - 1;
  if (n > max_size) urls::detail::throw_length_error();
  self.reserve(static_cast<std::size_t>(n));
}

constexpr const char* url_doc = R"doc(
    A URL as described by the `Uniform Resource Identifier specification (RFC 3986)
    <https://datatracker.ietf.org/doc/html/rfc3986>`_.

    Invalid URLs raise ``RuntimeError``, including URLs holding Unicode characters, which must be
    percent-escaped.

    Components are available in two forms: encoded, through the ``encoded_*`` properties, which
    return the text exactly as it appears in the URL, and the ``set_encoded_*`` methods, which keep
    the escapes of their argument while escaping reserved characters; and decoded, through the other
    properties and methods. An empty component is distinct from a missing one, although the getters
    return empty strings for both.

    This documentation is based on that of `Boost.URL
    <https://www.boost.org/doc/libs/release/libs/url/>`_.

    Normalization
    -------------

    The ``normalize`` methods lower-case the scheme and, in the other components, upper-case the
    hexadecimal digits of percent-encoding triplets and decode the octets of unreserved characters,
    as described in `RFC 3986 section 6.2.2
    <https://datatracker.ietf.org/doc/html/rfc3986#section-6.2.2>`_.
    )doc";

}  // namespace

void bind_url(nb::module_& core, const char* name) {
  bind_url_support_types(core);

  using urls::url;
  nb::class_<url> cls(core, name, url_doc);
  cls.def(nb::init<>())
      .def("__init__", [](url* self, std::string_view text) { new (self) url(plain(text)); })
      .def(
          "__deepcopy__", [](const url& self, nb::handle) { return self; }, nb::arg("memo").none())
      .def("__copy__", [](const url& self) { return self; })
      .def("__str__", [](const url& self) { return to_str(self.buffer()); })
      .def("__repr__", [](const url& self) { return to_str(self.buffer()); })
      .def("clear", &url::clear, "Clear the contents while preserving the capacity")
      .def("reserve", &reserve, nb::arg("n"), "Adjust the capacity without changing the size")
      .def("__len__", &url::size, "Returns the number of characters in the url")
      .def(
          "__bool__", [](const url& self) { return !self.empty(); }, "Returns true if the url is not empty");

  cls.def_prop_ro("has_scheme", &url::has_scheme, "Returns true if a scheme is present")
      .def_prop_ro(
          "scheme", [](const url& self) { return to_str(self.scheme()); }, "Returns the scheme")
      .def_prop_ro("scheme_id", &url::scheme_id, R"doc(
    Return the scheme

    A well-known scheme gives its member; another scheme gives ``Scheme.Unknown``, and a URL without a
    scheme ``Scheme.none``.
    )doc")
      .def_prop_ro("has_authority", &url::has_authority, R"doc(
    Return true if an authority is present

    The presence of an authority is shown by a double slash ("//") before it.
    )doc")
      .def_prop_ro(
          "authority", [](const url& self) { return to_str(self.authority().buffer()); },
          "Return the authority")
      .def_prop_ro(
          "encoded_authority", [](const url& self) { return to_str(self.encoded_authority()); },
          "Return the authority.")
      .def_prop_ro("has_userinfo", &url::has_userinfo, "Return true if a userinfo is present")
      .def_prop_ro("has_password", &url::has_password, R"doc(
    Return true if a password is present

    That is, a userinfo is present and holds a password, possibly an empty one.
    )doc")
      .def_prop_ro(
          "userinfo", [](const url& self) { return self.userinfo(); }, "Return the userinfo")
      .def_prop_ro(
          "encoded_userinfo", [](const url& self) { return to_str(self.encoded_userinfo()); },
          "Return the userinfo")
      .def_prop_ro(
          "user", [](const url& self) { return self.user(); }, "Return the user")
      .def_prop_ro(
          "encoded_user", [](const url& self) { return to_str(self.encoded_user()); }, "Return the user")
      .def_prop_ro(
          "password", [](const url& self) { return self.password(); }, "Return the password")
      .def_prop_ro(
          "encoded_password", [](const url& self) { return to_str(self.encoded_password()); }, R"doc(
    Return the password

    The password part of the userinfo, percent-encoded as written.
    )doc")
      .def_prop_ro("host_type", &url::host_type, R"doc(
    Return the host type

    One of the ``HostType`` constants; ``HostType.none`` when there is no authority.
    )doc")
      .def_prop_ro(
          "host", [](const url& self) { return self.host(); }, "Return the host")
      .def_prop_ro(
          "encoded_host", [](const url& self) { return to_str(self.encoded_host()); }, "Return the host")
      .def_prop_ro(
          "host_address", [](const url& self) { return self.host_address(); }, "Return the host")
      .def_prop_ro(
          "encoded_host_address", [](const url& self) { return to_str(self.encoded_host_address()); },
          "Return the host")
      .def_prop_ro("host_ipv4_address", &url::host_ipv4_address, R"doc(
    Return the host IPv4 address

    When the host is not an IPv4 address, the default value, equal to "0.0.0.0".
    )doc")
      .def_prop_ro("host_ipv6_address", &url::host_ipv6_address, R"doc(
    Return the host IPv6 address

    When the host is not an IPv6 address, the default value, equal to "0:0:0:0:0:0:0:0".
    )doc")
      .def_prop_ro(
          "host_ipvfuture", [](const url& self) { return to_str(self.host_ipvfuture()); }, R"doc(
    Return the host IPvFuture address

    When the host is not an IPvFuture address, an empty string.
    )doc")
      .def_prop_ro(
          "host_name", [](const url& self) { return self.host_name(); }, R"doc(
    Return the host name

    When the host is not a name, an empty string.
    )doc")
      .def_prop_ro(
          "encoded_host_name", [](const url& self) { return to_str(self.encoded_host_name()); }, R"doc(
    Return the host name

    When the host is not a name, an empty string.
    )doc")
      .def_prop_ro(
          "zone_id",
          [](const url& self) {
            std::string decoded;
            const auto zone = urls::make_pct_string_view(plain(encoded_zone(self)));
            if (zone) decoded = zone->decode();
            return decoded;
          },
          R"doc(
    Return the IPv6 Zone ID

    When the host is not an IPv6 address with a zone, an empty string.
    )doc")
      .def_prop_ro(
          "encoded_zone_id", [](const url& self) { return std::string(encoded_zone(self)); },
          "Return the IPv6 Zone ID")
      .def_prop_ro("has_port", &url::has_port, "Return true if a port is present")
      .def_prop_ro(
          "port", [](const url& self) { return to_str(self.port()); }, "Return the port")
      .def_prop_ro("port_number", &port_number, R"doc(
    Return the port

    The port as an unsigned integer when it is representable, else zero.
    )doc")
      .def_prop_ro("is_path_absolute", &url::is_path_absolute, "Return true if the path is absolute")
      .def_prop_ro(
          "path", [](const url& self) { return self.path(); }, "Return the path")
      .def_prop_ro(
          "encoded_path", [](const url& self) { return to_str(self.encoded_path()); }, "Return the path")
      .def_prop_ro("has_query", &url::has_query, "Return true if a query is present")
      .def_prop_ro(
          "query", [](const url& self) { return self.query(); }, R"doc(
    Return the query

    Plus signs are not turned into spaces: "+" stays "+".
    )doc")
      .def_prop_ro(
          "encoded_query", [](const url& self) { return to_str(self.encoded_query()); }, "Return the query")
      .def(
          "params",
          [](const url& self, urls::encoding_opts options) {
            return params_list(as_view(self).params(options));
          },
          nb::arg("options") = urls::encoding_opts(),
          nb::sig("def params(self, options: EncodingOpts = EncodingOpts()) -> list[tuple[str, str | None]]"),
          R"doc(
    Return the query as a sequence of parameters

    Escapes are decoded under ``options``; a parameter without "=" has the value ``None``. The list
    is a copy: changing it does not change the URL.
    )doc")
      .def_prop_ro(
          "encoded_params",
          [](const url& self) { return encoded_params_list(as_view(self).encoded_params()); },
          nb::sig("def encoded_params(self) -> list[tuple[str, str | None]]"), R"doc(
    Return the query as a sequence of parameters

    Percent escapes are kept; a parameter without "=" has the value ``None``. The list is a copy:
    changing it does not change the URL.
    )doc")
      .def_prop_ro("has_fragment", &url::has_fragment, "Return true if a fragment is present")
      .def_prop_ro(
          "fragment", [](const url& self) { return self.fragment(); }, R"doc(
    Return the fragment

    Decoded, without the leading "#".
    )doc")
      .def_prop_ro(
          "encoded_fragment", [](const url& self) { return to_str(self.encoded_fragment()); },
          "Return the fragment")
      .def_prop_ro(
          "encoded_host_and_port", [](const url& self) { return to_str(self.encoded_host_and_port()); },
          "Return the host and port")
      .def_prop_ro(
          "encoded_origin", [](const url& self) { return to_str(self.encoded_origin()); },
          "Return the origin")
      .def_prop_ro(
          "encoded_resource", [](const url& self) { return to_str(self.encoded_resource()); },
          "Return the resource")
      .def_prop_ro(
          "encoded_target", [](const url& self) { return to_str(self.encoded_target()); },
          "Return the target");

  // Modifiers change this object's value and return this same object, so that calls chain.
  constexpr auto self_policy = nb::rv_policy::reference;
#define NORVEX_URL_SETTER(name, convert, doc)                                                                \
  cls.def(                                                                                                   \
      #name, [](url& self, std::string_view text) -> url& { return self.name(convert(text)); }, self_policy, \
      doc)
#define NORVEX_URL_ACTION(name, doc) \
  cls.def(                           \
      #name, [](url& self) -> url& { return self.name(); }, self_policy, doc)

  NORVEX_URL_SETTER(set_scheme, plain, R"doc(
    Set the scheme

    The scheme must be valid and written without a trailing ":". Schemes are case-insensitive; the
    canonical form is lower case.
    )doc");
  cls.def(
      "set_scheme_id", [](url& self, urls::scheme id) -> url& { return self.set_scheme_id(id); },
      nb::arg().noconvert(), self_policy,
      R"doc(
    Set the scheme

    ``Scheme.Unknown`` raises an error; ``Scheme.none`` acts as ``remove_scheme``.
    )doc");
  NORVEX_URL_ACTION(remove_scheme, "Remove the scheme");
  NORVEX_URL_SETTER(set_encoded_authority, encoded, "Set the authority");
  NORVEX_URL_ACTION(remove_authority, R"doc(
    Remove the authority

    The userinfo, host and port are removed with it.
    )doc");
  NORVEX_URL_SETTER(set_userinfo, plain, R"doc(
    Set the userinfo

    An unescaped ":" splits the text into user and password.
    )doc");
  NORVEX_URL_SETTER(set_encoded_userinfo, encoded, R"doc(
    Set the userinfo.

    An unescaped ":" splits the text into user and password.
    )doc");
  NORVEX_URL_ACTION(remove_userinfo, "Remove the userinfo if present, without removing any authority.");
  NORVEX_URL_SETTER(set_user, plain, "Set the user");
  NORVEX_URL_SETTER(set_encoded_user, encoded, "Set the user");
  constexpr const char* password_note = R"doc(

    The interpretation of the userinfo as user and password is scheme-dependent, and passwords in
    URLs are deprecated.
    )doc";
  static const std::string set_password_doc = std::string("\n    Set the password.") + password_note;
  static const std::string remove_password_doc = std::string(R"doc(
    Remove the password

    This has no effect when there is no userinfo or no authority.)doc") +
                                                 password_note;
  NORVEX_URL_SETTER(set_password, plain, set_password_doc.c_str());
  NORVEX_URL_SETTER(set_encoded_password, encoded, set_password_doc.c_str());
  NORVEX_URL_ACTION(remove_password, remove_password_doc.c_str());
  constexpr const char* host_rule = R"doc(
    Set the host

    IPv4 address text, or IPv6 or IPvFuture address text in brackets, sets an address; any other
    text sets a name.
    )doc";
  NORVEX_URL_SETTER(set_host, plain, host_rule);
  NORVEX_URL_SETTER(set_encoded_host, encoded, host_rule);
  constexpr const char* host_address_rule = R"doc(
    Set the host to an address

    IPv4, IPv6 or IPvFuture address text without brackets sets an address; any other text sets a
    name.
    )doc";
  NORVEX_URL_SETTER(set_host_address, plain, host_address_rule);
  NORVEX_URL_SETTER(set_encoded_host_address, encoded, host_address_rule);
  cls.def(
      "set_host_ipv4",
      [](url& self, const urls::ipv4_address& address) -> url& { return self.set_host_ipv4(address); },
      self_policy, "\n    Set the host to an address\n\n    The host becomes the given IPv4 address.\n    ");
  cls.def(
      "set_host_ipv6",
      [](url& self, const urls::ipv6_address& address) -> url& { return self.set_host_ipv6(address); },
      self_policy, "\n    Set the host to an address\n\n    The host becomes the given IPv6 address.\n    ");
  NORVEX_URL_SETTER(
      set_host_ipvfuture, plain,
      "\n    Set the host to an address\n\n    The host becomes the given IPvFuture address.\n    ");
  NORVEX_URL_SETTER(set_host_name, plain, "Set the host to a name");
  NORVEX_URL_SETTER(set_encoded_host_name, encoded, "Set the host to a name");
  cls.def(
      "set_port_number", [](url& self, std::uint16_t port) -> url& { return self.set_port_number(port); },
      self_policy, "\n    Set the port\n\n    The port becomes the given integer.\n    ");
  NORVEX_URL_SETTER(set_port, plain,
                    "\n    Set the port\n\n    The text must be digits only, or empty.\n    ");
  NORVEX_URL_ACTION(remove_port, "Remove the port without affecting the rest of the authority");
  NORVEX_URL_SETTER(set_path, plain, R"doc(
    Set the path.

    The library may adjust the result so that the other components keep their meaning. "/" is not
    encoded.
    )doc");
  NORVEX_URL_SETTER(set_encoded_path, encoded, "Set the path.");
  NORVEX_URL_SETTER(set_query, plain, "Set the query");
  NORVEX_URL_SETTER(set_encoded_query, encoded, "Set the query");
  NORVEX_URL_ACTION(remove_query, "Remove the query");
  NORVEX_URL_ACTION(remove_fragment, "Remove the fragment");
  NORVEX_URL_SETTER(set_fragment, plain, "Set the fragment.");
  NORVEX_URL_SETTER(set_encoded_fragment, encoded, "Set the fragment.");
  NORVEX_URL_ACTION(remove_origin, "Removes the origin (scheme and authority)");
  NORVEX_URL_ACTION(normalize, "Normalize all URL components");
  NORVEX_URL_ACTION(normalize_scheme, "Normalize the URL scheme to lowercase");
  NORVEX_URL_ACTION(normalize_authority, "Normalize the URL authority");
  NORVEX_URL_ACTION(normalize_path, "Normalize the URL path");
  NORVEX_URL_ACTION(normalize_query, "Normalize the URL query");
  NORVEX_URL_ACTION(normalize_fragment, "Normalize the URL fragment");
#undef NORVEX_URL_SETTER
#undef NORVEX_URL_ACTION

  // Boost.URL compares URLs as `compare` does: by their normalized forms.
  def_equality(cls);
  cls.def("__hash__", [](const url& self) { return std::uint64_t(as_view(self).digest(0)); });
  cls.attr("__cpp_name__") = "boost::urls::url";

  constexpr const char* make_file_url_doc = R"doc(
    Construct a ``Url`` for a filesystem path with the ``file:`` scheme.

    Both Windows and Posix paths are handled: Windows drive letters are upper-cased, and Unicode
    characters are percent-escaped.
    )doc";
  core.def(
      "make_file_url",
      [](std::string_view path, urls::encoding_opts options) {
        url result;
        fs::file_url_from_utf8_path(result, path, options);
        return result;
      },
      nb::arg(), nb::arg("options") = urls::encoding_opts(),
      nb::sig("def make_file_url(path: str, /, options: EncodingOpts = EncodingOpts()) -> Url"),
      make_file_url_doc);
  core.def(
      "make_file_url",
      [](const std::filesystem::path& path, urls::encoding_opts options) {
        url result;
        fs::path_to_file_url(result, fs::PathView(path), options);
        return result;
      },
      nb::arg(), nb::arg("options") = urls::encoding_opts(),
      nb::sig("def make_file_url(path: str | os.PathLike, /, options: EncodingOpts = EncodingOpts()) -> Url"),
      make_file_url_doc);
  core.def(
      "decode_path",
      [](const url& url, urls::encoding_opts options) {
        const std::string_view text = fs::url_path_view(url);
        const auto checked = urls::make_pct_string_view(plain(text));
        if (!checked) throw boost::system::system_error(checked.error());
        return checked->decode(options);
      },
      nb::arg(), nb::arg("options") = urls::encoding_opts(),
      nb::sig("def decode_path(url: Url, /, options: EncodingOpts = EncodingOpts()) -> str"), R"doc(
    Decode a filesystem path from a ``Url``.

    Windows and Posix paths of ``file:`` URLs are handled; other URLs are returned as they are,
    percent-decoded.
    )doc");
}

void bind_shared_types(nb::module_& core) {
  bind_locks(core);
  bind_url(core, "Url");
}

}  // namespace norvex::py
