// The server store when the connection breaks: the server stopped at
// random moments of several desks' work, a desk's backend ended by the
// server, and a connection cut right after a commit went out.
