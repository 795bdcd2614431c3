SELECT ':not', `:nor`, "x:y" -- :comment
, /* :block */ :real, a::b, @v := :v2 # :hash
