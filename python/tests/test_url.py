"""Url and its support types over Boost.URL."""

import copy
import pathlib

import pytest

from norvex import core
from norvex.core import EncodingOpts, HostType, IPv4Address, IPv6Address, Scheme, Url

FULL = "s://u:p%25w@h:8080/a%20b?x=1+2&y&z=#f%21"


def test_empty_urls():
    for url in (Url(), Url("")):
        assert (len(url), bool(url), str(url), repr(url)) == (0, False, "", "")
        assert (url.has_scheme, url.scheme_id, url.host_type, url.params()) == (False, Scheme.none, HostType.none, [])


def test_relative_reference():
    url = Url("a/b?c")
    assert (url.has_scheme, url.path, url.query, url.is_path_absolute) == (False, "a/b", "c", False)


@pytest.mark.parametrize("text", ["s://a b", "s://h/\u00e9", "s://h/%zz", "http://[::1"])
def test_invalid_text_raises_runtime_error(text):
    with pytest.raises(RuntimeError) as raised:
        Url(text)
    assert "[" not in str(raised.value)  # Boost's message only, without category and location


@pytest.mark.parametrize("argument", [b"s://x", pathlib.Path("x"), Url("x"), 5])
def test_only_str_constructs(argument):
    with pytest.raises(TypeError):
        Url(argument)


@pytest.mark.parametrize(
    ("name", "expected"),
    [
        ("has_scheme", True),
        ("scheme", "s"),
        ("scheme_id", Scheme.Unknown),
        ("has_authority", True),
        ("authority", "u:p%25w@h:8080"),
        ("encoded_authority", "u:p%25w@h:8080"),
        ("has_userinfo", True),
        ("has_password", True),
        ("userinfo", "u:p%w"),
        ("encoded_userinfo", "u:p%25w"),
        ("user", "u"),
        ("encoded_user", "u"),
        ("password", "p%w"),
        ("encoded_password", "p%25w"),
        ("host_type", HostType.Name),
        ("host", "h"),
        ("encoded_host", "h"),
        ("host_address", "h"),
        ("host_name", "h"),
        ("encoded_host_name", "h"),
        ("host_ipvfuture", ""),
        ("zone_id", ""),
        ("encoded_zone_id", ""),
        ("has_port", True),
        ("port", "8080"),
        ("port_number", 8080),
        ("is_path_absolute", True),
        ("path", "/a b"),
        ("encoded_path", "/a%20b"),
        ("has_query", True),
        ("query", "x=1+2&y&z="),
        ("encoded_query", "x=1+2&y&z="),
        ("encoded_params", [("x", "1+2"), ("y", None), ("z", "")]),
        ("has_fragment", True),
        ("fragment", "f!"),
        ("encoded_fragment", "f%21"),
        ("encoded_host_and_port", "h:8080"),
        ("encoded_origin", "s://u:p%25w@h:8080"),
        ("encoded_resource", "/a%20b?x=1+2&y&z=#f%21"),
        ("encoded_target", "/a%20b?x=1+2&y&z="),
    ],
)
def test_components(name, expected):
    assert getattr(Url(FULL), name) == expected


def test_query_parameters_under_options():
    url = Url(FULL)
    assert url.params() == [("x", "1+2"), ("y", None), ("z", "")]
    assert url.params(EncodingOpts(space_as_plus=True))[0] == ("x", "1 2")
    assert url.params(options=EncodingOpts(True)) == url.params(EncodingOpts(space_as_plus=True))


@pytest.mark.parametrize(
    ("text", "port", "port_number", "has_password"),
    [
        ("s://h", "", 0, False),
        ("s://h:/", "", 0, False),
        ("s://u:@h:99999/", "99999", 0, True),
        ("s://h:65536/", "65536", 0, False),
        ("s://h:65535/", "65535", 65535, False),
        ("s://h:007/", "007", 7, False),
    ],
)
def test_ports_and_passwords(text, port, port_number, has_password):
    url = Url(text)
    assert (url.port, url.port_number, url.has_password) == (port, port_number, has_password)


@pytest.mark.parametrize(
    ("text", "host_type", "ipv4", "ipv6"),
    [
        ("s://name/", HostType.Name, "0.0.0.0", "::"),
        ("s://1.2.3.4/", HostType.IPv4, "1.2.3.4", "::"),
        ("s://[::1]/", HostType.IPv6, "0.0.0.0", "::1"),
        ("s://[v1.x]/", HostType.IPvFuture, "0.0.0.0", "::"),
    ],
)
def test_hosts(text, host_type, ipv4, ipv6):
    url = Url(text)
    assert (url.host_type, str(url.host_ipv4_address), str(url.host_ipv6_address)) == (host_type, ipv4, ipv6)
    assert url.host_ipv4_address.is_unspecified == (host_type != HostType.IPv4)


MODIFIERS = [
    ("set_scheme", ("HTTP",), "HTTP://h/p?q#f"),
    ("set_scheme_id", (Scheme.Https,), "https://h/p?q#f"),
    ("set_scheme_id", (Scheme.none,), "//h/p?q#f"),
    ("remove_scheme", (), "//h/p?q#f"),
    ("set_encoded_authority", ("u@x:1",), "s://u@x:1/p?q#f"),
    ("remove_authority", (), "s:/p?q#f"),
    ("set_userinfo", ("a b:c",), "s://a%20b:c@h/p?q#f"),
    ("set_encoded_userinfo", ("a%20b:c",), "s://a%20b:c@h/p?q#f"),
    ("set_user", ("u:x",), "s://u%3Ax@h/p?q#f"),
    ("set_encoded_user", ("u%41",), "s://u%41@h/p?q#f"),
    ("set_password", ("p w",), "s://:p%20w@h/p?q#f"),
    ("set_encoded_password", ("p%20w",), "s://:p%20w@h/p?q#f"),
    ("set_host", ("[::1]",), "s://[::1]/p?q#f"),
    ("set_encoded_host", ("x%41",), "s://x%41/p?q#f"),
    ("set_host_address", ("::1",), "s://[::1]/p?q#f"),
    ("set_encoded_host_address", ("1.2.3.4",), "s://1.2.3.4/p?q#f"),
    ("set_host_ipv4", (IPv4Address.loopback(),), "s://127.0.0.1/p?q#f"),
    ("set_host_ipv6", (IPv6Address.loopback(),), "s://[::1]/p?q#f"),
    ("set_host_ipvfuture", ("v1.x",), "s://[v1.x]/p?q#f"),
    ("set_host_name", ("1.2.3.4",), "s://1%2E2%2E3%2E4/p?q#f"),
    ("set_encoded_host_name", ("a%20b",), "s://a%20b/p?q#f"),
    ("set_port_number", (65535,), "s://h:65535/p?q#f"),
    ("set_port", ("80",), "s://h:80/p?q#f"),
    ("remove_port", (), "s://h/p?q#f"),
    ("set_path", ("/x y",), "s://h/x%20y?q#f"),
    ("set_path", ("%zz",), "s://h/%25zz?q#f"),
    ("set_encoded_path", ("/x%20y",), "s://h/x%20y?q#f"),
    ("set_query", ("a=b c",), "s://h/p?a=b%20c#f"),
    ("set_encoded_query", ("a=%41",), "s://h/p?a=%41#f"),
    ("remove_query", (), "s://h/p#f"),
    ("remove_fragment", (), "s://h/p?q"),
    ("set_fragment", ("a b",), "s://h/p?q#a%20b"),
    ("set_encoded_fragment", ("%41",), "s://h/p?q#%41"),
    ("remove_origin", (), "/p?q#f"),
]


@pytest.mark.parametrize(("method", "arguments", "expected"), MODIFIERS)
def test_modifiers_change_the_url_and_return_it(method, arguments, expected):
    url = Url("s://h/p?q#f")
    assert getattr(url, method)(*arguments) is url
    assert str(url) == expected


def test_password_removal_and_normalisation():
    url = Url("S://u:p@h/a/./b/../%7e?%41#%62")
    assert url.remove_password() is url and str(url) == "S://u@h/a/./b/../%7e?%41#%62"
    assert str(url.normalize()) == "s://u@h/a/~?A#b"
    assert str(Url("HTTP://H/").normalize_scheme()) == "http://H/"
    for method in ("normalize_authority", "normalize_path", "normalize_query", "normalize_fragment"):
        assert getattr(url, method)() is url


def test_chained_modifiers_act_on_one_object():
    url = Url()
    url.set_scheme("https").set_host("example.org").set_path("/a").set_query("q=1")
    assert str(url) == "https://example.org/a?q=1"


@pytest.mark.parametrize(
    ("method", "argument"),
    [
        ("set_scheme", "1x"),
        ("set_scheme_id", Scheme.Unknown),
        ("set_encoded_authority", "a b"),
        ("set_port", "8x"),
        ("set_host_ipvfuture", "x"),
        ("reserve", 2**62),
        ("reserve", 2**63),
        ("reserve", 2**64 - 1),
    ],
)
def test_rejected_arguments_raise_runtime_error_and_keep_the_url(method, argument):
    url = Url("s://h/p")
    with pytest.raises(RuntimeError):
        getattr(url, method)(argument)
    assert str(url) == "s://h/p"


@pytest.mark.parametrize(
    "method",
    ["set_encoded_path", "set_encoded_query", "set_encoded_fragment", "set_encoded_user", "set_encoded_host"],
)
def test_invalid_percent_encoding_is_rejected_before_any_change(method):
    url = Url("s://h/p?q#f")
    with pytest.raises(ValueError):
        getattr(url, method)("%zz")
    assert str(url) == "s://h/p?q#f"


@pytest.mark.parametrize(
    ("method", "argument"),
    [
        ("set_port_number", 65536),
        ("set_port_number", -1),
        ("reserve", -1),
        ("set_path", b"/x"),
        ("set_path", "\ud800"),
        ("set_scheme_id", 4),
        ("set_host_ipv4", "1.2.3.4"),
        ("params", object()),
    ],
)
def test_arguments_of_the_wrong_type_raise_type_error(method, argument):
    url = Url("s://h/p")
    with pytest.raises(TypeError):
        getattr(url, method)(argument)
    assert str(url) == "s://h/p"


def test_clear_and_reserve():
    url = Url("s://h/p")
    assert url.reserve(100) is None and str(url) == "s://h/p"
    assert url.clear() is None and len(url) == 0


def test_copies_are_equal_and_independent():
    url = Url("s://h/p")
    for duplicate in (copy.copy(url), copy.deepcopy(url)):
        assert duplicate == url and duplicate is not url
        duplicate.set_path("/other")
        assert str(url) == "s://h/p"


@pytest.mark.parametrize(
    ("a", "b", "equal"),
    [
        ("FTP://H/", "ftp://h/", True),
        ("s://h/%7e", "s://h/~", True),
        ("s://h/a", "s://h/b", False),
        ("s://h/a", "s://h/A", False),
        ("s://h/a", "t://h/a", False),
    ],
)
def test_equality_follows_syntax_based_normalisation(a, b, equal):
    assert (Url(a) == Url(b)) is equal and (Url(a) != Url(b)) is not equal
    if equal:
        assert hash(Url(a)) == hash(Url(b))


def test_comparison_with_other_objects():
    assert (Url("s://x") == "s://x") is False and (Url("s://x") != "s://x") is True
    assert Url.__cpp_name__ == "boost::urls::url"


@pytest.mark.parametrize(
    ("path", "options", "url", "decoded"),
    [
        ("C:\\dir\\a b.txt", EncodingOpts(), "file:///C%3A/dir/a%20b.txt", "C:/dir/a b.txt"),
        ("c:/x/../y", EncodingOpts(), "file:///C%3A/y", "C:/y"),
        ("/home/user/x", EncodingOpts(), "file:///home/user/x", "/home/user/x"),
        ("/a b/\u00e9", EncodingOpts(lower_case=True, space_as_plus=True), "file:///a+b/%c3%a9", "/a b/\u00e9"),
    ],
)
def test_file_urls(path, options, url, decoded):
    made = core.make_file_url(path, options)
    assert str(made) == url
    assert core.decode_path(made, options=options) == decoded


def test_file_urls_from_path_like_objects():
    assert str(core.make_file_url(pathlib.PurePosixPath("/tmp/a b"))) == "file:///tmp/a%20b"
    assert str(core.make_file_url(b"/tmp/x")) == "file:///tmp/x"
    with pytest.raises(TypeError):
        core.make_file_url(5)


@pytest.mark.parametrize(("text", "decoded"), [("file:///home/user/x", "/home/user/x"), ("s://h/p%20q", "s://h/p q")])
def test_decode_path(text, decoded):
    assert core.decode_path(Url(text)) == decoded
    with pytest.raises(TypeError):
        core.decode_path(text)


def test_support_enumerations():
    assert [(m.name, m.value) for m in Scheme] == [
        ("none", 0), ("Unknown", 1), ("Ftp", 2), ("File", 3), ("Http", 4), ("Https", 5), ("Ws", 6), ("Wss", 7)
    ]
    assert [(m.name, m.value) for m in HostType] == [
        ("none", 0), ("Name", 1), ("IPv4", 2), ("IPv6", 3), ("IPvFuture", 4)
    ]
    assert Scheme(4) is Scheme.Http and Scheme.Ftp.__doc__.startswith("\n      File Transfer Protocol (FTP)")
    for cls in (Scheme, HostType, IPv4Address, IPv6Address, EncodingOpts):
        assert not hasattr(cls, "__cpp_name__")


def test_ipv4_addresses():
    zero = IPv4Address()
    assert (str(zero), zero.to_uint(), zero.is_unspecified, zero.to_bytes()) == ("0.0.0.0", 0, True, [0, 0, 0, 0])
    local = IPv4Address(2130706433)
    assert (str(local), repr(local), local.to_bytes(), local.is_loopback) == ("127.0.0.1", "127.0.0.1", [127, 0, 0, 1], True)
    assert IPv4Address([192, 168, 0, 1]).to_uint() == 3232235521
    assert int(IPv4Address.broadcast()) == 4294967295 and str(IPv4Address.any()) == "0.0.0.0"
    multicast = {text: IPv4Address(list(map(int, text.split(".")))).is_multicast
                 for text in ("224.0.0.1", "239.255.255.255", "240.0.0.0", "223.255.255.255")}
    assert multicast == {"224.0.0.1": True, "239.255.255.255": True, "240.0.0.0": False, "223.255.255.255": False}
    assert IPv4Address(1) != IPv4Address(1) and IPv4Address(1).to_uint() == IPv4Address(1).to_uint()
    for duplicate in (copy.copy(local), copy.deepcopy(local)):
        assert duplicate is not local and str(duplicate) == str(local)


@pytest.mark.parametrize("argument", [[1, 2, 3], [1, 2, 3, 256], -1, 4294967296, 2.0, "1.2.3.4"])
def test_ipv4_rejects(argument):
    with pytest.raises(TypeError):
        IPv4Address(argument)


def test_ipv6_addresses():
    assert (str(IPv6Address()), IPv6Address().is_unspecified) == ("::", True)
    loopback = IPv6Address.loopback()
    assert (str(loopback), loopback.is_loopback) == ("::1", True)
    mapped = IPv6Address("::ffff:1.2.3.4")
    assert mapped.is_v4_mapped and mapped.to_bytes()[-6:] == [255, 255, 1, 2, 3, 4]
    assert str(mapped) == repr(mapped) == "::ffff:1.2.3.4"
    assert str(IPv6Address(16 * [0])) == "::"
    assert str(copy.deepcopy(mapped)) == str(mapped)
    with pytest.raises(RuntimeError):
        IPv6Address("1::2::3")
    with pytest.raises(TypeError):
        IPv6Address(15 * [0])


def test_encoding_options():
    assert [getattr(EncodingOpts(), n) for n in ("space_as_plus", "lower_case", "disallow_null")] == [False] * 3
    assert (EncodingOpts(True).space_as_plus, EncodingOpts(True).lower_case) == (True, False)
    assert (EncodingOpts(lower_case=True).lower_case, EncodingOpts(lower_case=True).space_as_plus) == (True, False)
    options = EncodingOpts()
    options.disallow_null = True
    assert options.disallow_null
    with pytest.raises(TypeError):
        EncodingOpts(1)
    with pytest.raises(TypeError):
        options.disallow_null = 1
    assert options.disallow_null is True
