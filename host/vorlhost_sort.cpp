// Stand-in sort table constructor pair.
