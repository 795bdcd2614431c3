// A shared library that loads but has none of the client library's entry points.

extern "C" int velm_not_a_client_library() { return 1; }
