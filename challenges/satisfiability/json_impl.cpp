// The JSON library's implementation, compiled once for the host-side text forms.
#include <boost/json/src.hpp>
