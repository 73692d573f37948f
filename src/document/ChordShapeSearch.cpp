// filled in with the search
